// The page offline: registers service-worker.js, which keeps this build's files, and tells
// when a new build is ready. A new build takes over only when the user says so: every tab
// of the page then reloads into it (its work kept first), so that no page runs on the
// files of two builds.
//
//   startOffline({note, reload, beforeReload})
//     note          the element shown when a new build waits
//     reload        its button: the new build takes over
//     beforeReload  called, and awaited, before this tab reloads into the new build

export function startOffline({note, reload, beforeReload}) {
  // Service workers need a secure context (https, or http on the machine itself).
  if (!('serviceWorker' in navigator)) return;
  const container = navigator.serviceWorker;
  let reloading = false;
  // A page that a worker served is taken over by a new build only when it reloads.
  container.addEventListener('controllerchange', async () => {
    if (reloading) return;
    reloading = true;
    await beforeReload();
    location.reload();
  });

  // Offline, the check for a new build fails: the build kept serves on.
  const registered = container.register('service-worker.js').catch(async (error) => {
    const registration = await container.getRegistration();
    if (registration?.active) return registration;
    throw error;
  });
  registered.then((registration) => {
    const offer = () => {
      // The first build a browser sees serves no open page: nothing to offer.
      if (registration.waiting && container.controller) note.hidden = false;
    };
    offer();
    registration.addEventListener('updatefound', () => {
      const coming = registration.installing;
      coming?.addEventListener('statechange', () => {
        if (coming.state === 'installed') offer();
      });
    });
    reload.addEventListener('click', () => {
      reload.disabled = true;
      registration.waiting?.postMessage('take-over');
    });
  }, (error) => {
    // Without it the page works as before, from its server.
    console.warn(`The workbench cannot work offline here: ${error.message}`);
  });
}
