// Share links: a song text and its name in the fragment of a link to this page, which the
// browser never sends to a server. The fragment is `#song=` and the base64url form of the
// zlib-deflated UTF-8 of {"name", "text"} as JSON: JSON gives back any string exactly,
// and zlib's checksum tells a link cut short or changed from a good one.
//
//   linkOf(base, name, text)   the link, as a promise; refused when longer than LONGEST_LINK
//   songOfLink(fragment)       {name, text} of location.hash, as a promise; a fragment that
//                              is not a song's is refused with a message that says so
//
// The link carries the text, not the song file: the text is what the page edits, with
// its comments and layout, and assembling it gives the song file; the text of a song file
// assembles to that file byte for byte.

const PREFIX = '#song=';
// Links up to this many characters open in every current browser and pass through mail
// and chat; a song that needs more is sent as a file.
export const LONGEST_LINK = 65536;
// What the longest link's fragment can inflate to, with room: more is no link of ours.
const LARGEST_INFLATED = 64 * 2 ** 20;

async function streamed(bytes, transform, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(transform).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      await reader.cancel();
      throw new Error(`it unpacks to more than ${limit} bytes`);
    }
    parts.push(value);
  }
  return new Uint8Array(await new Blob(parts).arrayBuffer());
}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function bytesOfBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('it holds characters a link of the workbench never has');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function linkOf(base, name, text) {
  const json = new TextEncoder().encode(JSON.stringify({name, text}));
  const link = base + PREFIX + base64url(await streamed(json, new CompressionStream('deflate')));
  if (link.length > LONGEST_LINK) {
    throw new Error(`${name} is too large for a link: it would take ${link.length.toLocaleString('en')} characters, ` +
                    `and a link holds at most ${LONGEST_LINK.toLocaleString('en')}. Save the song file (.sng) and send it instead.`);
  }
  return link;
}

// The name of the text a link opens: its own file name, always a song text's.
function textNameOf(name) {
  const base = String(name).replace(/^.*[/\\]/, '').replace(/[\u0000-\u001f]/g, '').slice(0, 200);
  const stem = base.replace(/\.[^.]*$/, '') || 'shared';
  return `${stem}.txt`;
}

export async function songOfLink(fragment) {
  const shown = fragment.length > 40 ? `${fragment.slice(0, 40)}…` : fragment;
  if (!fragment.startsWith(PREFIX)) {
    throw new Error(`This link (${shown}) holds no song of the workbench: the part after # is not one. ` +
                    'The page opens as it was.');
  }
  let song;
  try {
    if (fragment.length > LONGEST_LINK) throw new Error('it is longer than any link of the workbench');
    const json = await streamed(bytesOfBase64url(fragment.slice(PREFIX.length)), new DecompressionStream('deflate'),
                                LARGEST_INFLATED);
    song = JSON.parse(new TextDecoder('utf-8', {fatal: true}).decode(json));
    if (typeof song?.name !== 'string' || typeof song.text !== 'string') throw new Error('it holds no song text');
  } catch (error) {
    const why = error instanceof TypeError || error instanceof SyntaxError ? 'its data are damaged' : error.message;
    throw new Error(`This share link is broken: ${why}. It may have been cut short when it was copied: ` +
                    'ask for the link again, or for the song file.');
  }
  return {name: textNameOf(song.name), text: song.text};
}
