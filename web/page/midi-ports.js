// The MIDI ports of the computer, through the browser's Web MIDI: select#midi-output
// chooses where Play sends the song (its first option, value "", is the page's own
// synthesizer), select#midi-input the port Record takes notes from. Each option's value
// is its port's id.
//
// The page asks for MIDI access only when one of the selects is first opened (the
// browser may ask the user then), so that a page that never plays to a port asks nothing.
// Where the browser has no Web MIDI or the user refuses, the selects say so and the
// page's synthesizer still plays.

const SYNTHESIZER = "this page's synthesizer";

export function createMidiPorts({output: outputChoice, input: inputChoice, onRefused, onOutputGone}) {
  let access = null;   // the MIDIAccess, once given
  let asking = null;   // the promise of it, while asked
  let refusal = '';    // why there is no access: no Web MIDI here, or refused

  // Each select holds its first option and then one option per port, in the browser's order.
  function fill(choice, ports, first) {
    const chosen = choice.value;
    const options = [first];
    for (const port of ports) {
      const name = port.name || port.id;
      const maker = port.manufacturer && !name.includes(port.manufacturer) ? ` (${port.manufacturer})` : '';
      options.push(new Option(name + maker, port.id));
    }
    choice.replaceChildren(...options);
    const kept = options.some((option) => option.value === chosen);
    choice.value = kept ? chosen : '';
    return kept || chosen === '';
  }

  function firstOption(choice, text, title) {
    choice.title = title;
    return new Option(text, '');
  }

  function show() {
    if (refusal) {
      const short = refusal.replace(' in this browser', ' here');
      fill(outputChoice, [], firstOption(outputChoice, `${SYNTHESIZER} (${short})`, `MIDI ports: ${refusal}`));
      fill(inputChoice, [], firstOption(inputChoice, refusal, `MIDI ports: ${refusal}`));
      return;
    }
    if (!access) return;
    const outputs = [...access.outputs.values()];
    const inputs = [...access.inputs.values()];
    const outputKept = fill(outputChoice, outputs, firstOption(outputChoice, SYNTHESIZER,
      outputs.length ? 'Where Play sends the song: a MIDI output, or this page\'s synthesizer' : 'No MIDI output is connected'));
    fill(inputChoice, inputs, firstOption(inputChoice, inputs.length ? 'no input chosen' : 'no MIDI input connected',
      'The MIDI input Record takes notes from'));
    if (!outputKept) onOutputGone();
  }

  // Asks the browser once; a refusal is asked again the next time a select is opened.
  function ask() {
    if (access) return Promise.resolve(access);
    if (asking) return asking;
    if (typeof navigator.requestMIDIAccess !== 'function') {
      refusal = 'no Web MIDI in this browser';
      show();
      return Promise.resolve(null);
    }
    asking = navigator.requestMIDIAccess({sysex: false}).then((given) => {
      access = given;
      refusal = '';
      access.addEventListener('statechange', show);
      show();
      return access;
    }, (error) => {
      refusal = 'MIDI access refused';
      show();
      onRefused(`MIDI access was refused (${error?.message || error?.name || error}): the page's synthesizer plays.`);
      return null;
    }).finally(() => {
      asking = null;
    });
    return asking;
  }

  for (const choice of [outputChoice, inputChoice]) {
    for (const event of ['pointerdown', 'focus', 'keydown']) choice.addEventListener(event, () => { ask(); });
  }
  // Where the browser has no Web MIDI at all, the selects say so from the start.
  if (typeof navigator.requestMIDIAccess !== 'function') ask();

  const portOf = (ports, id) => (access && id ? ports.get(id) ?? null : null);
  return {
    ask,
    // The MIDIOutput chosen, or null for the page's synthesizer.
    output: () => portOf(access?.outputs, outputChoice.value),
    // The MIDIInput chosen, or null.
    input: () => portOf(access?.inputs, inputChoice.value),
  };
}
