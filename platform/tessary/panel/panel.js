// The panel page: it talks to the plug-in over the WebSocket of the server that served it, and keeps
// the last state the plug-in sent on the page for the panel's drawing code.
'use strict';

(() => {
  const panel = document.getElementById('panel');
  const socket = new WebSocket(`ws://${window.location.host}/`);

  socket.addEventListener('open', () => {
    panel.dataset.connection = 'open';
  });
  socket.addEventListener('message', (event) => {
    if (typeof event.data === 'string') {
      panel.dataset.state = event.data;
    }
  });
  socket.addEventListener('close', () => {
    panel.dataset.connection = 'closed';
  });

  // What the panel sends back: one event message as JSON text.
  window.wnPanel = {
    send(message) {
      if (socket.readyState === WebSocket.OPEN) {
        socket.send(JSON.stringify(message));
      }
    },
  };
})();
