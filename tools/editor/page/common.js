// What the page's scripts share: finding an element, passing bytes and text into
// the WebAssembly module, and the page's message.
var $ = function (id) { return document.getElementById(id); };
var enc = new TextEncoder();

function toHeap(u8) {
  var p = Module._malloc(Math.max(1, u8.length));
  HEAPU8.set(u8, p);
  return p;
}
function cstr(s) { return toHeap(enc.encode(s + "\0")); }
function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The page's message, under the file controls.
function showMessage(text, good) {
  var m = $("message");
  m.textContent = text;
  m.className = text ? (good ? "good" : "bad") : "";
  // Behind the first screen the panel's message is out of sight.
  if ($("start").open) $("startMessage").textContent = good ? "" : text;
}
