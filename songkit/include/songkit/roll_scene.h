#pragma once
// A piano roll kept on screen while its song changes: drawn once, then brought up to
// date by the notes that changed, so that an edit of a song of tens of thousands of
// notes redraws a handful of them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "songkit/check.h"
#include "songkit/edit.h"
#include "songkit/fault.h"
#include "songkit/program.h"
#include "songkit/roll.h"

namespace songkit {

struct RollScene;  // a roll as drawn, and what it was drawn from

struct SceneDrawing {
  std::shared_ptr<const RollScene> scene;  // null on a fault
  // Why there is no scene: a roll's fault (RollDrawing), or the text's own, at its line.
  std::optional<SongFault> fault;
};

// The roll of a text's song as `program` plays it, marked with the problems that
// program meets among those of `check`, a check of both programs or of that one
// (CheckText).
SceneDrawing DrawScene(const TextSong& song, const SongCheck& check, SongProgram program, const RollLayout& layout);

// The whole picture: what DrawRoll draws of the text's song with its lines, each
// rect.note with its data-line.
std::string SceneSvg(const RollScene& scene);

// The data-line of each rect.note of the picture, in its order.
std::vector<std::int32_t> SceneNoteLines(const RollScene& scene);

// Where each run of notes (g.run) of the picture lies across it: the left of its
// leftmost note and the right of its rightmost, in the picture's units, run by run.
struct RunSpan {
  double left = 0;
  double right = 0;
};
std::vector<RunSpan> SceneRunSpans(const RollScene& scene);

// The words of rect.note `index` of the picture: its tooltip, where the layout leaves
// them out of the picture. Empty for an index it does not have.
std::string SceneNoteTitle(const RollScene& scene, std::int32_t index);

// What turns the picture of one scene into that of the next.
struct RollUpdate {
  bool whole = true;                       // the frame changed: the new picture is drawn whole
  std::vector<std::int32_t> removedNotes;  // rect.note elements of the old picture, by index, ascending
  std::vector<std::int32_t> addedNotes;    // those of the new picture, by index, ascending
  std::string addedMarkup;                 // the elements of addedNotes, in that order
  bool problemsChanged = false;
  std::string problemsMarkup;              // the new g.problems element, when it changed
};
RollUpdate UpdateScene(const RollScene& before, const RollScene& after);

}  // namespace songkit
