// The HUD states and re-skinning. Drawing is the plug-in's own, in WebAssembly;
// this script only passes the choices on and shows the dictionaries.
var Studio = (function () {
  var dictionaries = [], shownDictionary = 0;
  var presets = {
    quiet:        { wanted: 0, blink: false, weapon: -1, money: 0, phone: false, about: 0, hit: false },
    weaponWanted: { wanted: 3, blink: false, weapon: 31, money: 0, phone: false, about: 0, hit: false },
    blink:        { wanted: 3, blink: true,  weapon: -1, money: 0, phone: false, about: 0, hit: false },
    phone:        { wanted: 0, blink: false, weapon: -1, money: 0, phone: true,  about: 0, hit: false },
    money:        { wanted: 0, blink: false, weapon: -1, money: 1250, phone: false, about: 0, hit: false },
    about:        { wanted: 0, blink: false, weapon: -1, money: 0, phone: false, about: 1, hit: false },
    hit:          { wanted: 0, blink: false, weapon: -1, money: 0, phone: false, about: 0, hit: true },
    all:          { wanted: 3, blink: false, weapon: 31, money: 0, phone: true,  about: 1, hit: true }
  };

  function message(text, good) {
    var m = $("studioMessage");
    m.textContent = text;
    m.className = text ? (good ? "good" : "bad") : "";
  }
  function number(id, fallback) {
    var v = parseInt($(id).value, 10);
    return isFinite(v) ? Math.max(-2147483647, Math.min(2147483647, v)) : fallback;
  }
  // Passes the controls' state to the workers and draws the screen again.
  function apply() {
    Module._StudioState(number("hudWanted", 0), $("hudBlink").checked ? 1 : 0, number("hudWeapon", -1),
                        number("hudAmmo1", 0), number("hudAmmo2", -1), number("hudMoney", 0),
                        $("hudPhone").checked ? 1 : 0, number("hudAbout", 0), $("hudHit").checked ? 1 : 0);
    Editor.drawNow();
  }
  function choosePreset(name) {
    var p = presets[name];
    if (!p) return;
    $("hudPreset").value = name;
    $("hudWanted").value = String(p.wanted);
    $("hudBlink").checked = p.blink;
    $("hudWeapon").value = String(p.weapon);
    $("hudMoney").value = String(p.money);
    $("hudPhone").checked = p.phone;
    $("hudAbout").value = String(p.about);
    $("hudHit").checked = p.hit;
    apply();
  }

  // ---- Dictionaries -------------------------------------------------------------------------
  function readDictionaries() { dictionaries = JSON.parse(UTF8ToString(Module._StudioDictionaries())); }
  function thumbnail(d, t, texture) {
    var c = document.createElement("canvas");
    var scale = Math.min(1, 64 / Math.max(texture.width, texture.height));
    c.width = Math.max(1, Math.round(texture.width * scale));
    c.height = Math.max(1, Math.round(texture.height * scale));
    var p = Module._StudioTexturePixels(d, t);
    if (p) {
      var full = document.createElement("canvas");
      full.width = texture.width; full.height = texture.height;
      full.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, p, texture.width * texture.height * 4).slice(), texture.width, texture.height), 0, 0);
      c.getContext("2d").drawImage(full, 0, 0, c.width, c.height);
    }
    return c;
  }
  // What the plug-in looks up and the dictionary lacks, as the preview, the log and the txd tool name it.
  function lacking(d) {
    if (!d.lacks.length) return "";
    var names = d.lacks.map(function (n) { return "'" + n + "'"; });
    return d.file + " has no texture " + (names.length > 1 ? names.slice(0, -1).join(", ") + " and " + names[names.length - 1] : names[0]) +
      ", which Veldrane looks up: nothing is drawn in " + (names.length > 1 ? "their place" : "its place") + ".";
  }
  function showDictionaries() {
    var lacks = lacking(dictionaries[shownDictionary]);
    $("txdLacks").hidden = !lacks;
    $("txdLacks").textContent = lacks;
    var pick = $("txdPick");
    pick.innerHTML = "";
    dictionaries.forEach(function (d, i) { pick.add(new Option(d.file + (d.edited ? " (changed)" : ""), String(i))); });
    pick.value = String(shownDictionary);
    var list = $("textures");
    list.innerHTML = "";
    var d = shownDictionary;
    dictionaries[d].textures.forEach(function (texture, t) {
      var row = document.createElement("div");
      row.className = "texture";
      row.dataset.name = texture.name;
      row.appendChild(thumbnail(shownDictionary, t, texture));
      var about = document.createElement("div");
      about.className = "about";
      var name = document.createElement("div");
      name.className = "name";
      name.textContent = texture.name + "  ·  " + texture.width + " × " + texture.height + "  ·  " + texture.format;
      var purpose = document.createElement("div");
      purpose.className = "purpose";
      purpose.textContent = texture.purpose || "not used by the plug-in";
      about.appendChild(name); about.appendChild(purpose);
      row.appendChild(about);
      var input = document.createElement("input");
      input.type = "file"; input.accept = ".png,image/png"; input.hidden = true;
      var button = document.createElement("button");
      button.textContent = "Replace…";
      button.setAttribute("aria-label", "Replace " + texture.name);
      button.addEventListener("click", function () { input.click(); });
      input.addEventListener("change", function () {
        if (this.files[0]) replacePictures(d, [{ texture: texture.name, file: this.files[0] }], [], performance.now());
        this.value = "";
      });
      row.appendChild(button); row.appendChild(input);
      row.addEventListener("dragover", function (ev) { ev.preventDefault(); ev.stopPropagation(); row.classList.add("over"); });
      row.addEventListener("dragleave", function () { row.classList.remove("over"); });
      row.addEventListener("drop", function (ev) {
        var began = performance.now();
        ev.preventDefault(); ev.stopPropagation();
        row.classList.remove("over");
        // One picture goes to this texture; several, each to the texture of its name.
        var files = ev.dataTransfer.files;
        if (files.length === 1) replacePictures(d, [{ texture: texture.name, file: files[0] }], [], began);
        else if (files.length > 1) dropByName(d, files, began, "");
      });
      list.appendChild(row);
    });
  }
  // ---- Re-skinning, with undo --------------------------------------------------------------
  // Each dictionary's file now, { bytes, original } (original: as opened, nothing
  // replaced), and the one last opened or saved (the same object while nothing
  // changed since). A step of undo holds the file before and after: the same
  // objects as the steps beside it, so a step costs one file of its own.
  var current = [], saved = [];
  function fileOf(d) {
    var sp = Module._malloc(4);
    var p = Module._StudioDictionaryBytes(d, sp), size = HEAP32[sp >> 2];
    Module._free(sp);
    return HEAPU8.slice(p, p + size);
  }
  function unsaved(d) { return current[d] !== saved[d]; }
  function putBack(d, version) {
    var p = toHeap(version.bytes);
    var why = UTF8ToString(Module._StudioRestoreDictionary(d, p, version.bytes.length, version.original ? 1 : 0));
    Module._free(p);
    if (why) { message(dictionaries[d].file + " could not be put back: " + why + "."); return; }
    current[d] = version;
    readDictionaries();
    shownDictionary = d;
    showDictionaries();
    Editor.drawNow();
  }
  // `opened`: the step opened a file, which was then as on disk.
  function pictureStep(d, before, after, opened, leftUnsaved) {
    var step = {
      size: after.bytes.length,
      leftUnsaved: leftUnsaved,
      back: function () {
        putBack(d, before);
        if (opened) { opened.after = saved[d]; saved[d] = opened.before; }
      },
      forth: function () {
        if (opened) { step.leftUnsaved = unsaved(d); opened.before = saved[d]; }
        putBack(d, after);
        if (opened) saved[d] = opened.after;
      }
    };
    History.push(step);
  }
  function textureNamed(d, name) {
    var lower = name.toLowerCase();
    return dictionaries[d].textures.findIndex(function (t) { return t.name.toLowerCase() === lower; });
  }
  // Pictures dropped beside the list, or several at once: each to the texture of
  // its name in dictionary d, the one shown when they were dropped.
  function dropByName(d, files, began, where) {
    var items = [], refused = [];
    Array.prototype.forEach.call(files, function (f) {
      var name = /\.png$/i.test(f.name) ? f.name.slice(0, -4) : null;
      if (name === null) refused.push("'" + f.name + "' is not a PNG picture");
      else if (textureNamed(d, name) < 0) refused.push("'" + f.name + "'" + where + " names no texture of " + dictionaries[d].file +
                                                       ": drop a picture onto a texture, or name it after one (h0.png for h0)");
      else items.push({ texture: dictionaries[d].textures[textureNamed(d, name)].name, file: f });
    });
    replacePictures(d, items, refused, began);
  }
  // PNG files for textures of dictionary d by name, [{ texture, file }], as one
  // step of undo; `refused`: what was turned away already. `began`: when the player
  // dropped them, for the benchmark.
  function replacePictures(d, items, refused, began) {
    var reads = items.map(function (item) {
      return item.file.arrayBuffer().then(function (buffer) { item.bytes = new Uint8Array(buffer); return item; },
                                          function () { item.unreadable = true; return item; });
    });
    return Promise.all(reads).then(function () {
      readDictionaries();
      var before = current[d], taken = [], notes = [];
      refused = refused.slice();
      items.forEach(function (item) {
        var t = textureNamed(d, item.texture);
        if (item.unreadable) { refused.push("'" + item.file.name + "' could not be read"); return; }
        if (t < 0) { refused.push(dictionaries[d].file + " has no texture " + item.texture + " now"); return; }
        var p = toHeap(item.bytes), n = cstr(item.file.name);
        var why = UTF8ToString(Module._StudioReplaceTexture(d, t, n, p, item.bytes.length));
        Module._free(p); Module._free(n);
        if (why) { refused.push(why); return; }
        taken.push(item.texture + " now shows " + item.file.name);
        var note = UTF8ToString(Module._StudioReplaceNote());
        if (note) notes.push(note);
      });
      if (taken.length) {
        var after = { bytes: fileOf(d), original: false };
        current[d] = after;
        pictureStep(d, before, after, null, false);
        Editor.drawNow();
        document.body.dataset.reskinMs = String(performance.now() - began);
      }
      readDictionaries();
      showDictionaries();
      var said = taken.length ? taken.join(", ") + ". " + notes.map(function (n) { return n + ". "; }).join("") +
                                "Save " + dictionaries[d].file + " to keep " + (taken.length > 1 ? "them" : "it") + "; Undo takes " +
                                (taken.length > 1 ? "them" : "it") + " back." : "";
      if (refused.length) message((said ? said + " " : "") + refused.join("; ") + ". " + (taken.length ? "Nothing else was changed." : "Nothing was changed."));
      else message(said, true);
    });
  }
  // A question the player answers before anything changes: true for `yes`.
  function ask(text, yes, no) {
    return new Promise(function (resolve) {
      var dialog = $("studioAsk");
      $("studioAskText").textContent = text;
      $("studioAskYes").textContent = yes;
      $("studioAskNo").textContent = no;
      var answer = function (value) { return function () { cleanup(); dialog.close(); resolve(value); }; };
      var onYes = answer(true), onNo = answer(false);
      var onCancel = function (ev) { if (ev.target === dialog) { cleanup(); resolve(false); } };
      function cleanup() {
        $("studioAskYes").removeEventListener("click", onYes);
        $("studioAskNo").removeEventListener("click", onNo);
        dialog.removeEventListener("cancel", onCancel);
      }
      $("studioAskYes").addEventListener("click", onYes);
      $("studioAskNo").addEventListener("click", onNo);
      dialog.addEventListener("cancel", onCancel);
      dialog.showModal();
    });
  }
  // The dictionary a file of this name opens as, the browser's renamed downloads
  // ("weapon (1).txd") included; -1 for none of the plug-in's.
  function dictionaryNamed(name) {
    var n = cstr(name), index = Module._StudioDictionaryIndex(n);
    Module._free(n);
    return index;
  }
  // Opening a dictionary over pictures not saved asks first; each opening is a step of undo.
  function openDictionaries(files) {
    files = Array.prototype.slice.call(files);
    var over = files.map(function (f) { return dictionaryNamed(f.name); })
                    .filter(function (i, k, all) { return i >= 0 && unsaved(i) && all.indexOf(i) === k; })
                    .map(function (i) { return dictionaries[i].file; });
    var asked = over.length ? ask(over.join(", ") + (over.length > 1 ? " hold" : " holds") + " pictures you replaced and did not save. " +
                                  "Open " + (over.length > 1 ? "these files" : "the file") + " in their place? Undo brings yours back.",
                                  "Open " + (over.length > 1 ? "them" : "it"), "Keep mine")
                            : Promise.resolve(true);
    asked.then(function (yes) {
      if (!yes) { message("Nothing was opened: " + over.join(", ") + " still " + (over.length > 1 ? "hold" : "holds") + " your pictures."); return; }
      readAndOpen(files);
    });
  }
  function readAndOpen(files) {
    var names = [], refused = [];
    Promise.all(files.map(function (f) { return f.arrayBuffer().then(function (b) { return new Uint8Array(b); }); })).then(function (contents) {
      files.forEach(function (f, k) {
        var u8 = contents[k], i = dictionaryNamed(f.name);
        var before = i >= 0 ? current[i] : null, wasUnsaved = i >= 0 && unsaved(i);
        var p = toHeap(u8), n = cstr(f.name);
        var why = UTF8ToString(Module._StudioOpenDictionary(n, p, u8.length));
        var index = Module._StudioDictionaryIndex(n);
        Module._free(p); Module._free(n);
        if (why) { refused.push(why); return; }
        names.push({ file: f.name, index: index });
        var after = { bytes: u8, original: true }, opened = { before: saved[i], after: after };
        current[i] = after;
        saved[i] = after;
        pictureStep(i, before, after, opened, wasUnsaved);
      });
      readDictionaries();
      if (names.length) shownDictionary = names[names.length - 1].index;
      showDictionaries();
      Editor.drawNow();
      // A file the browser renamed on download ("weapon (1).txd") opens as the dictionary it is.
      var opened = names.map(function (o) {
        var file = dictionaries[o.index].file;
        return o.file.toLowerCase() === file ? o.file : o.file + " as " + file;
      });
      var lacks = names.map(function (o) { return lacking(dictionaries[o.index]); }).filter(Boolean);
      if (refused.length) message(refused.join("; ") + ". " + (names.length ? "Opened " + opened.join(", ") + ". " + lacks.join(" ") : "Nothing was changed."));
      else message("Opened " + opened.join(", ") + "." + (lacks.length ? " " + lacks.join(" ") : ""), !lacks.length);
    }, function () { message("A file could not be read. Nothing was changed."); });
  }
  function save() {
    var sp = Module._malloc(4);
    var p = Module._StudioSaveDictionary(shownDictionary, sp);
    var size = HEAP32[sp >> 2];
    Module._free(sp);
    if (!p) { message("The dictionary could not be written."); return; }
    var out = HEAPU8.slice(p, p + size);
    var a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([out], { type: "application/octet-stream" }));
    a.download = dictionaries[shownDictionary].file;
    document.body.appendChild(a); a.click(); a.remove();
    saved[shownDictionary] = current[shownDictionary];
    var d = dictionaries[shownDictionary], lacks = lacking(d);
    var stem = d.file.replace(/\.txd$/i, "");
    message("Saved " + d.file + " into your browser's downloads folder (named \"" + stem + " (1).txd\" in Chrome and Edge, \"" + stem +
            "(1).txd\" in Firefox, when one is there already): put it into the Veldrane folder of the game as " + d.file +
            ", over the old one." + (lacks ? " " + lacks : ""), !lacks);
  }

  // Every weapon the plug-in has an icon for, by the game's names, from the plug-in's own table.
  function listWeapons() {
    var pick = $("hudWeapon");
    JSON.parse(UTF8ToString(Module._StudioWeapons())).forEach(function (w) {
      var option = new Option(w.name, String(w.type));
      option.title = "type " + w.type + ", icon " + w.icon;
      pick.add(option);
    });
  }

  function start() {
    // The HUD's state beside the gauge, where a player placing the radar looks;
    // the pictures, a modder's part, after everything that edits the layout.
    var panel = $("studioPanel").content.cloneNode(true);
    var gauge = $("armour") && $("armour").closest(".row");
    if (gauge && gauge.nextSibling) gauge.parentNode.insertBefore(panel, gauge.nextSibling);
    else $("side").appendChild(panel);
    ($("sidePlace") || $("side")).appendChild($("studioPictures").content.cloneNode(true));
    listWeapons();
    $("hudPreset").addEventListener("change", function () { if (this.value !== "own") choosePreset(this.value); });
    ["hudWanted", "hudBlink", "hudWeapon", "hudAmmo1", "hudAmmo2", "hudMoney", "hudPhone", "hudAbout", "hudHit"].forEach(function (id) {
      $(id).addEventListener("change", function () { $("hudPreset").value = "own"; apply(); });
    });
    $("txdPick").addEventListener("change", function () { shownDictionary = parseInt(this.value, 10); showDictionaries(); });
    $("txdOpenButton").addEventListener("click", function () { $("txdOpen").click(); });
    $("txdOpen").addEventListener("change", function () { if (this.files.length) openDictionaries(this.files); this.value = ""; });
    $("txdSave").addEventListener("click", save);
    // A dictionary dropped anywhere opens as one; the page's own drop takes everything else.
    document.addEventListener("drop", function (ev) {
      var files = ev.dataTransfer && ev.dataTransfer.files;
      if (!files || !files.length || !/\.txd$/i.test(files[0].name)) return;
      ev.preventDefault(); ev.stopPropagation();
      openDictionaries(files);
    }, true);
    // Inside the Pictures panel a dropped picture goes to a texture or is refused,
    // never to the screen's background.
    $("pictures").addEventListener("dragover", function (ev) { ev.preventDefault(); ev.stopPropagation(); });
    $("pictures").addEventListener("drop", function (ev) {
      ev.preventDefault(); ev.stopPropagation();
      var files = ev.dataTransfer && ev.dataTransfer.files;
      if (files && files.length) dropByName(shownDictionary, files, performance.now(), " was dropped beside the list, and");
    });
    readDictionaries();
    dictionaries.forEach(function (d, i) { current[i] = saved[i] = { bytes: fileOf(i), original: true }; });
    History.watchUnsaved(function () { return current.some(function (v, i) { return unsaved(i); }); });
    showDictionaries();
    choosePreset($("hudPreset").value);
    document.body.dataset.studio = "1";
  }
  return { start: start, preset: choosePreset, presets: presets };
})();
