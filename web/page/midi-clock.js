// A steady tick for the MIDI scheduler, from a worker: a page's own timers slow to one a
// second in a background tab, which would leave gaps in what a MIDI port is sent.
let timer = null;
self.onmessage = ({data}) => {
  clearInterval(timer);
  timer = data > 0 ? setInterval(() => self.postMessage(null), data) : null;
};
