// ---- Undo: every change the player makes, to the layout and to the pictures alike ----
// One list of steps in the order they were made: Undo takes back the last one,
// Redo makes it again. A step is { size, back(), forth(), leftUnsaved }, made by
// its owner (the layout's edits and openings in Editor, the pictures' in Studio):
// `back` and `forth` put the page as it was before and after it, `size` is the
// bytes it holds of its own, and `leftUnsaved` says that it replaced a layout whose
// edits were not saved (its owner keeps that true of the step's last making).
// The rules:
// - a new step drops what Redo would bring back;
// - while the pointer is down in a drag, Undo and Redo do nothing: the drag
//   becomes one step when it ends;
// - the steps hold at most UndoBytes of their own (differences, never a copy
//   of a whole layout per step): past that the oldest are let go, and the page
//   says so;
// - closing the page asks while anything is unsaved: what an owner reports
//   (the layout, the pictures), or a layout that a step in undo replaced.
var History = (function () {
  var UndoBytes = 64 * 1024 * 1024;
  var StepBytes = 160;  // what a step costs besides its bytes: the objects that hold them
  var undo = [], redo = [], held = 0, letGo = 0;
  var busyChecks = [], unsavedChecks = [], listeners = [];
  function cost(step) { return StepBytes + (step.size || 0); }
  function notify() { listeners.forEach(function (f) { f(); }); }
  function busy() { return busyChecks.some(function (f) { return f(); }); }
  // A step already made (its owner changed the page); Undo takes it back.
  function push(step) {
    redo.forEach(function (r) { held -= cost(r); });
    redo = [];
    undo.push(step);
    held += cost(step);
    while (held > UndoBytes && undo.length > 1) { held -= cost(undo.shift()); ++letGo; }
    notify();
  }
  function move(from, to, way) {
    if (busy() || !from.length) return false;
    var step = from.pop();
    step[way]();
    to.push(step);
    notify();
    return true;
  }
  return {
    UndoBytes: UndoBytes,
    push: push,
    back: function () { return move(undo, redo, "back"); },
    forth: function () { return move(redo, undo, "forth"); },
    canUndo: function () { return undo.length > 0; },
    // Steps let go of so far, and the bytes held now (for the page's message and the benchmark).
    letGo: function () { return letGo; },
    held: function () { return held; },
    steps: function () { return undo.length + redo.length; },
    whileBusy: function (f) { busyChecks.push(f); },
    busy: busy,
    watchUnsaved: function (f) { unsavedChecks.push(f); },
    unsaved: function () {
      return unsavedChecks.some(function (f) { return f(); }) || undo.some(function (step) { return step.leftUnsaved; });
    },
    onChange: function (f) { listeners.push(f); }
  };
})();
