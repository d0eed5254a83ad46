// Pim's tab bridge: answers Pim's requests about windows and tabs through the
// native messaging host pim-browser-host (see PROTOCOL.md).
"use strict";

const api = globalThis.browser ?? globalThis.chrome;
const HOST = "pim.bridge";
const FIRST_DELAY = 1000;
const LONGEST_DELAY = 60000;
// A connection that stayed up this long was a real one, so the back-off starts over.
const LASTED = 10000;
// Texts a page sets (its address, its title) are cut to this many UTF-16 code units,
// by one rule for readings and for the close check, so a cut address still closes
// only that tab at that address.
const LONGEST_TEXT = 16384;
// The host and Pim refuse larger messages; a reply that would be larger fails alone.
const LARGEST_MESSAGE = 1024 * 1024;

let port = null;
let greeted = false;
let connectedAt = 0;
let delay = FIRST_DELAY;
let retry = null;
// The window that last gained the focus, as focus events tell.
let lastFocused = null;
// Whether Pim asked for readings on changes; the highest request id answered on this
// port; whether a push is under way or due again; the last reading pushed.
let pushes = false;
let answered = 0;
let pushing = false;
let pushAgain = false;
let lastPushed = "";
// Requests being handled now: pushes wait for them, so as not to slow a close down.
let handling = 0;
// Each reading's number, in the order they were taken, so Pim keeps the latest.
let readings = 0;
// Where the browser tells no bounds change (Firefox), readings are taken this often and
// pushed when they differ.
const BOUNDS_CHECK = 500;

function connect() {
  if (port) {
    return;
  }
  clearTimeout(retry);
  retry = null;
  let opened;
  try {
    opened = api.runtime.connectNative(HOST);
  } catch (e) {
    scheduleRetry();
    return;
  }
  port = opened;
  greeted = false;
  pushes = false;
  answered = 0;
  lastPushed = "";
  connectedAt = Date.now();
  opened.onMessage.addListener((message) => onRequest(opened, message));
  opened.onDisconnect.addListener(() => {
    // Reading lastError keeps Chromium from logging it as unchecked.
    void api.runtime.lastError;
    if (port === opened) {
      port = null;
      greeted = false;
    }
    if (Date.now() - connectedAt >= LASTED) {
      delay = FIRST_DELAY;
    }
    scheduleRetry();
  });
}

function scheduleRetry() {
  if (retry !== null) {
    return;
  }
  retry = setTimeout(() => {
    retry = null;
    connect();
  }, delay);
  delay = Math.min(delay * 2, LONGEST_DELAY);
}

function post(target, message) {
  try {
    target.postMessage(message);
  } catch (e) {
    // The port closed meanwhile; onDisconnect reconnects.
  }
}

async function onRequest(from, message) {
  const id = message !== null && typeof message === "object" && Number.isInteger(message.id) ? message.id : null;
  let reply;
  handling++;
  try {
    reply = await answer(message);
  } catch (e) {
    reply = { ok: false, error: "failed" };
  } finally {
    handling--;
  }
  let whole = { id, ...reply };
  if (sizeBound(whole) > LARGEST_MESSAGE) {
    whole = { id, ok: false, error: "too large" };
  }
  post(from, whole);
  if (from === port && id !== null) {
    answered = Math.max(answered, id);
    if (message.type === "hello") {
      greeted = true;
      pushes = message.push === true;
      lastPushed = "";
      pushAgain = true;
    } else if (message.type !== "front" && message.type !== "window") {
      // A close or an open changes what a reading says.
      pushAgain = true;
    }
  }
  if (pushAgain && handling === 0) {
    pushAgain = false;
    schedulePush();
  }
}

// Pim keeps the latest reading pushed and answers its polls from it, so one is pushed
// whenever anything it says could change. Changes close together make one or two.
function schedulePush() {
  if (!port || !greeted || !pushes) {
    return;
  }
  if (pushing || handling > 0) {
    pushAgain = true;
    return;
  }
  pushing = true;
  setTimeout(pushReading, 0);
}

async function pushReading() {
  const target = port;
  try {
    do {
      pushAgain = false;
      // Pim counts a reading only when it follows every change it asked for.
      const after = answered;
      let message;
      try {
        const reading = await front();
        message = {
          type: "reading",
          after,
          seq: reading.seq,
          windowCount: reading.windowCount,
          window: reading.window,
        };
        if (sizeBound(message) > LARGEST_MESSAGE) {
          message = { type: "reading", after, unknown: true };
        }
      } catch (e) {
        message = { type: "reading", after, unknown: true };
      }
      // The same reading again is not sent; `after` counts, its number does not.
      const text = JSON.stringify({ ...message, seq: 0 });
      if (target === port && greeted && text !== lastPushed) {
        lastPushed = text;
        post(target, message);
      }
    } while (pushAgain && handling === 0 && target === port);
  } finally {
    pushing = false;
    if (pushAgain && handling === 0) {
      pushAgain = false;
      schedulePush();
    }
  }
}

const handlers = {
  hello: hello,
  front: () => front(),
  window: (m) => (isId(m.window) ? windowReply(m.window) : refused()),
  close: (m) => (isId(m.window) && isId(m.tab) && typeof m.url === "string" ? close(m.window, m.tab, m.url) : refused()),
  open: (m) => (typeof m.url === "string" && webAddress(m.url) ? open(m.url) : refused()),
};

function answer(message) {
  if (message === null || typeof message !== "object" || !Number.isInteger(message.id) ||
      typeof message.type !== "string" || !Object.hasOwn(handlers, message.type)) {
    return { ok: false, error: "unknown request" };
  }
  return handlers[message.type](message);
}

function isId(value) {
  return Number.isInteger(value);
}

function refused() {
  return { ok: false, error: "refused" };
}

function webAddress(text) {
  try {
    const protocol = new URL(text).protocol;
    return protocol === "http:" || protocol === "https:";
  } catch (e) {
    return false;
  }
}

async function hello(message) {
  let product = "Chromium";
  let version = "";
  if (api.runtime.getBrowserInfo) {
    const info = await api.runtime.getBrowserInfo();
    product = info.name;
    version = info.version;
  } else {
    const brands = (navigator.userAgentData && navigator.userAgentData.brands) || [];
    const own = brands.find((b) => !/not.?a.?brand|^chromium$/i.test(b.brand));
    if (own) {
      product = own.brand;
    }
    const match = /Chrome\/([0-9.]+)/.exec(navigator.userAgent);
    version = match ? match[1] : "";
  }
  const reply = { ok: true, type: "hello", product, version, extension: api.runtime.getManifest().version };
  if (message.push === true) {
    // Readings follow on every change, from now on.
    reply.push = true;
  }
  return reply;
}

// A text as it is sent: lone surrogates become U+FFFD, and a long one keeps its first
// LONGEST_TEXT code units (one fewer where that would split a pair).
function cut(value) {
  let text = typeof value === "string" ? value : "";
  text = text.toWellFormed
    ? text.toWellFormed()
    : text.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, "\ufffd");
  if (text.length > LONGEST_TEXT) {
    const last = text.charCodeAt(LONGEST_TEXT - 1);
    text = text.slice(0, last >= 0xd800 && last <= 0xdbff ? LONGEST_TEXT - 1 : LONGEST_TEXT);
  }
  return text;
}

function address(tab) {
  return cut(tab.url ?? tab.pendingUrl ?? "");
}

// At least the size of the message as the browser writes it: no character of its JSON
// takes more than six bytes (an escape such as \u003c).
function sizeBound(message) {
  const json = JSON.stringify(message);
  if (json.length * 6 <= LARGEST_MESSAGE) {
    return json.length * 6;
  }
  let size = json.length;
  for (let i = 0; i < json.length; i++) {
    const c = json.charCodeAt(i);
    if (c >= 0x80 || c === 0x3c || c === 0x3e || c === 0x26) {
      size += 5;
    }
  }
  return size;
}

// Of the other tabs the scripts need only the ids, so no number of tabs and nothing a
// page sets makes a reading large.
function describe(win) {
  return {
    id: win.id,
    focused: Boolean(win.focused),
    incognito: Boolean(win.incognito),
    left: win.left ?? 0,
    top: win.top ?? 0,
    width: win.width ?? 0,
    height: win.height ?? 0,
    tabs: (win.tabs || []).map((t) =>
      t.active ? { id: t.id, index: t.index, url: address(t), title: cut(t.title), active: true } : { id: t.id },
    ),
  };
}

// The normal window focused last, or null when there is none.
async function lastFocusedNormal(populate) {
  try {
    const win = await api.windows.getLastFocused({ populate, windowTypes: ["normal"] });
    if (win && win.type === "normal") {
      return win;
    }
  } catch (e) {
    // No window at all.
  }
  const all = await api.windows.getAll({ populate, windowTypes: ["normal"] });
  return all.find((w) => w.focused) ?? all[0] ?? null;
}

// One browser call: every normal window with its tabs. Only when none has the focus and
// no focus event named one of them does the browser get asked which came last.
async function front() {
  const seq = ++readings;
  const all = await api.windows.getAll({ populate: true, windowTypes: ["normal"] });
  let win = all.find((w) => w.focused) ?? all.find((w) => w.id === lastFocused);
  if (!win && all.length > 0) {
    const last = await lastFocusedNormal(false);
    win = all.find((w) => last && w.id === last.id) ?? all[0];
  }
  return { ok: true, seq, windowCount: all.length, window: win ? describe(win) : null };
}

async function windowReply(id) {
  let win = null;
  try {
    win = await api.windows.get(id, { populate: true });
  } catch (e) {
    // Gone.
  }
  return { ok: true, window: win ? describe(win) : null };
}

// Closes only that tab of that window at exactly that address; anything else is "changed".
async function close(windowId, tabId, url) {
  let tab = null;
  try {
    tab = await api.tabs.get(tabId);
  } catch (e) {
    return { ok: true, result: "changed" };
  }
  if (tab.windowId !== windowId || address(tab) !== url) {
    return { ok: true, result: "changed" };
  }
  // Without its last tab the browser would quit; a new tab keeps it running.
  const normals = await api.windows.getAll({ populate: true, windowTypes: ["normal"] });
  const own = normals.find((w) => w.id === windowId);
  if (normals.length === 1 && own && own.tabs.length === 1) {
    await api.tabs.create({ windowId, active: false });
  }
  await api.tabs.remove(tabId);
  return { ok: true, result: "requested" };
}

async function open(url) {
  const win = await lastFocusedNormal(false);
  if (win) {
    await api.tabs.create({ windowId: win.id, url });
  } else {
    await api.windows.create({ url });
  }
  return { ok: true };
}

api.windows.onFocusChanged.addListener((windowId) => {
  const none = windowId === api.windows.WINDOW_ID_NONE;
  if (!none) {
    lastFocused = windowId;
  }
  if (!port || !greeted) {
    return;
  }
  post(port, { type: "focus", focused: !none, window: none ? null : windowId });
  schedulePush();
});

// A tab's favicon, sound and the like are no part of a reading.
api.tabs.onUpdated.addListener((tabId, change) => {
  if ("url" in change || "title" in change || "status" in change) {
    schedulePush();
  }
});
for (const event of [
  api.tabs.onActivated,
  api.tabs.onCreated,
  api.tabs.onRemoved,
  api.tabs.onMoved,
  api.tabs.onAttached,
  api.tabs.onDetached,
  api.tabs.onReplaced,
  api.windows.onCreated,
  api.windows.onRemoved,
  api.windows.onBoundsChanged,
]) {
  if (event) {
    event.addListener(() => schedulePush());
  }
}
if (!api.windows.onBoundsChanged) {
  setInterval(schedulePush, BOUNDS_CHECK);
}

// A suspended background worker wakes here to try again.
api.alarms.onAlarm.addListener((alarm) => {
  if (alarm.name === "pim-reconnect") {
    connect();
  }
});
api.alarms.create("pim-reconnect", { periodInMinutes: 1 });
api.runtime.onStartup.addListener(connect);
connect();
