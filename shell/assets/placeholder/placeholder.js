// Stand-in page used when the real page has not been built: it says so and
// keeps the bridge reachable so the shell can be exercised on its own.
const pending = new Map();
let nextId = 1;
window.__zelvoraBridge = {
  resolve(id, response) {
    const waiter = pending.get(id);
    if (waiter) {
      pending.delete(id);
      waiter(response);
    }
  },
  event() {},
};
window.zelvoraInvoke = (command, args = {}) =>
  new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    window.webkit.messageHandlers.zelvora.postMessage(JSON.stringify({ id, command, args }));
  });
document.getElementById("root").textContent = "Zelvora: the page has not been built (npm run build in web/).";
