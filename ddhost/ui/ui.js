// The page of ddhost ui: the menu tree, edits, methods and why, over the
// server's requests. No framework; everything here is built from the DOM.
"use strict";

const params = new URLSearchParams(location.search);
const token = params.get("token") || "";
let lang = params.get("lang") || "";
let events = null;
let helpCount = 0;

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === null || v === undefined || v === false) continue;
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

async function api(path, body) {
  const sep = path.includes("?") ? "&" : "?";
  const init = { headers: { "X-Ddhost-Token": token }, cache: "no-store" };
  if (body !== undefined) {
    init.method = "POST";
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const res = await fetch(lang ? path + sep + "lang=" + encodeURIComponent(lang) : path, init);
  let data = null;
  try { data = await res.json(); } catch (e) { data = { error: res.status + " " + res.statusText }; }
  if (!res.ok) throw new Error(data && data.error ? data.error : res.status + " " + res.statusText);
  return data;
}

// ---- the tree ---------------------------------------------------------------

function entryText(n) {
  return n.label || n.name || "(no label)";
}

function helpId(n, attrs) {
  if (!n.help) return null;
  const id = "help-" + (++helpCount);
  attrs.title = n.help;
  attrs["aria-describedby"] = id;
  return el("span", { id: id, class: "sr-only" }, n.help);
}

function messages(n) {
  if (!n.messages || !n.messages.length) return null;
  return el("ul", { class: "messages", "aria-label": "messages" },
    ...n.messages.map(m => el("li", { role: "note" }, "message: " + m)));
}

function renderNode(n, depth) {
  const invalid = n.valid === false;
  const cls = ["entry", n.type, invalid ? "invalid" : "", n.error ? "error" : ""].join(" ");
  if (n.type === "menu") {
    const details = el("details", { open: depth === 0 ? true : null });
    const summary = el("summary", { class: cls, "data-name": n.name }, entryText(n),
      invalid ? el("span", { class: "flag" }, " (not valid)") : null,
      n.repeated ? el("span", { class: "flag" }, " (contains itself)") : null,
      n.error ? el("span", { class: "flag" }, " error: " + n.error) : null);
    details.append(summary);
    const list = el("ul", {});
    for (const c of n.entries || []) list.append(el("li", {}, renderNode(c, depth + 1)));
    details.append(list);
    const m = messages(n);
    if (m) details.append(m);
    return details;
  }
  if (n.type === "variable" || n.type === "method") {
    const attrs = { type: "button", class: cls, "data-name": n.name, "data-type": n.type,
                    onclick: () => select(n) };
    const help = helpId(n, attrs);
    const parts = [el("span", { class: "label" }, entryText(n))];
    if (n.type === "variable") {
      parts.push(el("span", { class: "value" }, n.shown || ""));
      parts.push(el("span", { class: "unit" }, n.unit || ""));
    } else {
      parts.push(el("span", { class: "kind" }, "method"));
    }
    parts.push(el("span", { class: "flag" }, invalid ? "(not valid)" : ""));
    if (n.error) parts.push(el("span", { class: "flag" }, "error: " + n.error));
    const wrap = el("div", { class: "row" }, el("button", attrs, ...parts), help);
    const m = messages(n);
    if (m) wrap.append(m);
    return wrap;
  }
  if (n.type === "unresolved")
    return el("div", { class: "entry unresolved" },
      n.name ? n.name + " (no such item in the kernel)" : "(entry without a target)");
  return el("div", { class: "entry other" }, entryText(n) + " (" + n.type + ")");
}

async function loadTree() {
  const tree = document.getElementById("tree");
  tree.setAttribute("aria-busy", "true");
  try {
    const data = await api("/api/tree");
    if (!lang) {
      lang = data.language;
      document.getElementById("lang").value = lang;
    }
    document.documentElement.lang = lang === "kt" ? "en" : lang;
    const open = new Set([...tree.querySelectorAll("details[open] > summary")].map(s => s.dataset.name));
    // Keyboard users keep their place: the focused entry is focused again.
    const focused = tree.contains(document.activeElement) ? document.activeElement.dataset.name : null;
    helpCount = 0;
    const root = renderNode(data.menu, 0);
    const methods = renderNode({ type: "menu", name: "(methods)", label: "Methods", messages: [],
                                 entries: data.methods || [] }, 1);
    tree.replaceChildren(root, methods);
    for (const s of tree.querySelectorAll("details > summary"))
      if (open.has(s.dataset.name)) s.parentElement.open = true;
    const again = (focused || current) &&
      tree.querySelector("[data-name=\"" + CSS.escape(focused || current) + "\"]");
    for (const e of tree.querySelectorAll(ENTRIES)) e.tabIndex = -1;
    setCurrent(shownEntry(again) || tree.querySelector(ENTRIES));
    if (focused && again) again.focus();
    setReading(data.reading);
    if (!performance.getEntriesByName("ddhost-tree-painted").length)
      requestAnimationFrame(() => setTimeout(() => performance.mark("ddhost-tree-painted")));
  } catch (e) {
    tree.replaceChildren(el("p", { class: "error", role: "alert" }, "The tree could not be read: " + e.message));
  }
  tree.setAttribute("aria-busy", "false");
  connectEvents();
}

// ---- the keyboard in the tree: one stop of Tab, the arrow keys within it --

const ENTRIES = "summary, button.entry";
let current = null;  // the name of the entry that Tab comes back to

function visibleEntries() {
  return [...document.getElementById("tree").querySelectorAll(ENTRIES)].filter(e => e.getClientRects().length);
}

function setCurrent(e) {
  if (!e) return;
  for (const x of document.querySelectorAll("#tree [tabindex=\"0\"]")) if (x !== e) x.tabIndex = -1;
  e.tabIndex = 0;
  current = e.dataset.name;
}

// The entry that stands for `e` while a closed menu hides it: its menu's.
function shownEntry(e) {
  while (e && !e.getClientRects().length) {
    const d = e.parentElement.closest("details");
    e = d ? d.querySelector(":scope > summary") : null;
  }
  return e;
}

function treeKey(ev) {
  const all = visibleEntries();
  const at = all.indexOf(document.activeElement);
  if (at < 0 || ev.altKey || ev.ctrlKey || ev.metaKey) return;
  const e = all[at];
  const menu = e.tagName === "SUMMARY" ? e.parentElement : null;
  const up = () => { const d = (menu || e).parentElement.closest("details"); return d && d.querySelector(":scope > summary"); };
  let to = null;
  switch (ev.key) {
    case "ArrowDown": to = all[at + 1]; break;
    case "ArrowUp": to = all[at - 1]; break;
    case "Home": to = all[0]; break;
    case "End": to = all[all.length - 1]; break;
    case "ArrowRight": if (menu && !menu.open) menu.open = true; else if (menu) to = all[at + 1]; break;
    case "ArrowLeft": if (menu && menu.open) menu.open = false; else to = up(); break;
    default: return;
  }
  ev.preventDefault();
  if (to) to.focus();
}

function backToTree() {
  const e = current && document.querySelector("#tree [data-name=\"" + CSS.escape(current) + "\"]");
  const to = shownEntry(e) || visibleEntries()[0];
  if (to) to.focus();
}

function setReading(time) {
  document.getElementById("reading").textContent = "last reading: " + time;
}

function updateValues(values) {
  for (const b of document.querySelectorAll("#tree button[data-type=variable]")) {
    const v = values[b.dataset.name];
    if (!v) continue;
    b.querySelector(".value").textContent = v.shown;
    b.querySelector(".unit").textContent = v.unit || "";
    b.classList.toggle("invalid", v.valid === false);
    b.querySelector(".flag").textContent = v.valid === false ? "(not valid)" : "";
  }
}

function connectEvents() {
  if (events) events.close();
  if (!lang) return;
  events = new EventSource("/api/events?token=" + encodeURIComponent(token) + "&lang=" + encodeURIComponent(lang));
  events.onmessage = (m) => {
    const data = JSON.parse(m.data);
    updateValues(data.values);
    setReading(data.reading + (data.error ? " (" + data.error + ")" : ""));
  };
}

const CHANGE_WORDS = { shown: "value", unit: "unit", valid: "validity", rows: "offered rows" };
const changeWords = what => what.map(w => CHANGE_WORDS[w] || w).join(", ");

// The entries an edit changed: marked for the eye, and described for a
// screen reader (a changed row set shows nothing else in the tree).
function highlight(changed) {
  for (const e of document.querySelectorAll("#tree .changed")) {
    e.classList.remove("changed");
    e.removeAttribute("data-changed");
    e.removeAttribute("aria-description");
  }
  for (const c of changed || [])
    for (const e of document.querySelectorAll("#tree [data-name=\"" + CSS.escape(c.name) + "\"]")) {
      e.classList.add("changed");
      e.setAttribute("data-changed", c.what.join(" "));
      e.setAttribute("aria-description", "changed by the last edit: " + changeWords(c.what));
    }
}

// ---- the panel: an entry, its input, its road -----------------------------

const panel = () => document.getElementById("panel");

function showError(where, text) {
  where.append(el("p", { class: "error refusal", role: "alert" }, text));
}

async function why(name, where) {
  try {
    const data = await api("/api/why?name=" + encodeURIComponent(name));
    where.replaceChildren(el("h3", {}, "Why"), el("pre", { class: "why" }, data.text));
  } catch (e) {
    where.replaceChildren(el("p", { class: "error" }, e.message));
  }
}

function inputFor(v, id) {
  // The control that fits the variable; value() gives the text to send.
  if (v.kind === "enum") {
    const s = el("select", { id: id, name: "value" });
    for (const r of v.rows) {
      const o = el("option", { value: String(r.value) }, r.value + " " + (r.text || ""));
      if (v.value === r.value) o.selected = true;
      s.append(o);
    }
    return { control: s, value: () => s.value };
  }
  if (v.kind === "bits") {
    const box = el("fieldset", { id: id }, el("legend", {}, "Bits"));
    const current = typeof v.value === "number" ? v.value : 0;
    for (const b of v.bits) {
      const c = el("input", { type: "checkbox", value: String(b.mask), checked: (current & b.mask) === b.mask });
      box.append(el("label", { class: "bit" }, c, " " + (b.text || "0x" + b.mask.toString(16))));
    }
    return { control: box, value: () => {
      let x = current;
      for (const c of box.querySelectorAll("input")) {
        const m = Number(c.value);
        x = c.checked ? (x | m) : (x & ~m);
      }
      return String(x);
    } };
  }
  if (v.kind === "text") {
    const i = el("input", { id: id, type: v.secret ? "password" : "text",
                            autocomplete: "off", maxlength: v.max_length || null,
                            value: v.secret ? "" : (typeof v.value === "string" ? v.value : "") });
    return { control: i, value: () => JSON.stringify(i.value) };
  }
  const i = el("input", { id: id, type: v.secret ? "password" : "number", autocomplete: "off",
                          min: v.min, max: v.max, step: v.integer ? "1" : "any",
                          value: v.secret ? "" : (typeof v.value === "number" ? String(v.value) : "") });
  return { control: i, value: () => i.value.trim() };
}

async function select(n) {
  const p = panel();
  p.replaceChildren(el("h2", {}, entryText(n)), el("p", { class: "name" }, n.name));
  if (n.help) p.append(el("p", { class: "help" }, n.help));
  const whyBox = el("div", { class: "why-box" });
  const whyButton = el("button", { type: "button", id: "why", onclick: () => why(n.name, whyBox) }, "Why?");
  if (n.type === "method") {
    const run = el("button", { type: "button", id: "run", disabled: n.valid === false,
                               onclick: () => startJob("/api/run", { name: n.name }) }, "Run method");
    p.append(el("div", { class: "buttons" }, run, whyButton), whyBox, el("div", { id: "road" }));
    if (n.valid === false) p.append(el("p", { class: "flag" }, "This method is not valid now."));
    (n.valid === false ? whyButton : run).focus();
    return;
  }
  let v;
  try {
    v = await api("/api/variable?name=" + encodeURIComponent(n.name));
  } catch (e) {
    showError(p, e.message);
    return;
  }
  const shown = v.secret ? "***" : (n.shown || "");
  p.append(el("p", { id: "current", "data-name": n.name }, "Value: ", el("span", { class: "value" }, shown), " ",
              el("span", { class: "unit" }, v.unit || "")));
  if (!v.valid) p.append(el("p", { class: "flag" }, "Not valid in the current state."));
  // The server checks the value and says why it refuses one.
  const form = el("form", { id: "edit", "aria-label": "Edit " + n.name, novalidate: true });
  if (v.writable && v.valid) {
    const input = inputFor(v, "edit-input");
    let range = "";
    if (v.kind === "number" && (v.min !== undefined || v.max !== undefined))
      range = " (" + (v.min ?? "…") + " to " + (v.max ?? "…") + (v.unit ? " " + v.unit : "") + ")";
    if (v.kind === "text" && v.max_length) range = " (at most " + v.max_length + " characters)";
    form.append(...captioned(input.control, "New value" + range),
                el("button", { type: "submit", id: "write" }, "Write"));
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      startJob("/api/edit", { name: n.name, value: input.value() });
    });
  } else {
    form.append(el("p", {}, v.writable ? "Cannot be edited while not valid." : "Read only."));
  }
  p.append(form, el("div", { class: "buttons" }, whyButton), whyBox, el("div", { id: "road" }));
  const first = form.querySelector("input, select, button");
  (first || whyButton).focus();
}

// An input with its caption: a label before it, or a group's legend (a
// label cannot name a group).
function captioned(control, text) {
  if (control.tagName !== "FIELDSET") return [el("label", { for: control.id }, text), control];
  control.querySelector("legend").textContent = text;
  return [control];
}

// The panel's value as the tree shows it now (after an edit or a method).
function showCurrent() {
  const current = document.getElementById("current");
  const entry = current &&
    document.querySelector("#tree button[data-name=\"" + CSS.escape(current.dataset.name) + "\"]");
  if (!entry) return;
  for (const part of [".value", ".unit"])
    current.querySelector(part).textContent = entry.querySelector(part).textContent;
}

// Says how a job ended to a screen reader (a refusal is an alert of its own).
// The time of the last reading is not a live region: it would speak every
// two seconds.
function announce(job) {
  if (job.error) return;
  const changed = (job.changed || []).length;
  document.getElementById("announce").textContent = job.aborted ? job.name + " was aborted." :
    job.name + " done" + (changed ? "; " + changed + " entries changed." : ".");
}

// ---- jobs: an edit's road, a method's dialogs and transcript --------------

let polling = false;

async function startJob(path, body) {
  const road = document.getElementById("road");
  road.replaceChildren();
  try {
    await api(path, body);
  } catch (e) {
    showError(road, e.message);
    return;
  }
  poll();
}

function renderJob(job) {
  const road = document.getElementById("road") || panel().appendChild(el("div", { id: "road" }));
  const title = job.kind === "edit" ? "Road of the edit" : "Transcript";
  const list = el("ol", { class: "lines", "aria-label": title },
    ...job.lines.map(l => el("li", { class: "step" }, l)));
  const parts = [el("h3", {}, title + (job.running ? " (running)" : ""))];
  if (job.running)
    parts.push(el("button", { type: "button", id: "abort", onclick: () => api("/api/abort", {}) }, "Abort"));
  parts.push(list);
  if (!job.running) {
    if (job.error) parts.push(el("p", { class: "error refusal", role: "alert" }, "Refused: " + job.error));
    else if (job.aborted) parts.push(el("p", { class: "flag", id: "aborted" }, "The method was aborted."));
    else parts.push(el("p", { class: "done", id: "done" }, "Done."));
    if (job.changed && job.changed.length)
      parts.push(el("p", { class: "changes" }, "Changed: " +
        job.changed.map(c => c.name + " (" + changeWords(c.what) + ")").join("; ")));
  }
  road.replaceChildren(...parts);
}

function showDialog(d) {
  const dlg = document.getElementById("dialog");
  if (dlg.open && Number(dlg.dataset.id) === d.id) return;
  dlg.dataset.id = String(d.id);
  document.getElementById("dialog-title").textContent = d.kind === "prompt" ? "Enter a value" : "Message";
  document.getElementById("dialog-text").textContent = d.text;
  const box = document.getElementById("dialog-input");
  box.replaceChildren();
  document.getElementById("dialog-keep").hidden = d.kind !== "prompt";
  dialogValue = null;
  if (d.refused)
    box.append(el("p", { class: "refused", role: "alert" }, "Not taken: " + d.refused));
  if (d.kind === "prompt") {
    let range = "";
    if (d.input) {
      dialogValue = inputFor(d.input, "dialog-value");
      if (d.input.kind === "number" && !d.input.secret && d.offered !== undefined)
        dialogValue.control.value = d.offered;
      if (d.input.min !== undefined || d.input.max !== undefined)
        range = ", " + (d.input.min ?? "…") + " to " + (d.input.max ?? "…");
      if (d.input.unit) range += " " + d.input.unit;
    } else {
      const i = el("input", { id: "dialog-value", type: "text", autocomplete: "off", value: d.offered || "" });
      dialogValue = { control: i, value: () => i.value };
    }
    box.append(...captioned(dialogValue.control, "Value (offered: " + (d.offered || "") + range + ")"));
  }
  if (!dlg.open) dlg.showModal();
  (document.getElementById("dialog-value") || document.getElementById("dialog-ok")).focus();
}

let dialogValue = null;

async function answer(action) {
  const dlg = document.getElementById("dialog");
  const id = Number(dlg.dataset.id);
  let kind = action;
  if (action === "ok" && dialogValue) kind = "value";
  const value = dialogValue ? dialogValue.value() : "";
  dlg.close();
  try {
    await api("/api/answer", { dialog: id, action: kind, value: value });
  } catch (e) { /* the dialog ended meanwhile: the job says how */ }
}

async function poll() {
  if (polling) return;
  polling = true;
  try {
    for (;;) {
      const job = await api("/api/job");
      renderJob(job);
      const dlg = document.getElementById("dialog");
      if (job.dialog) showDialog(job.dialog);
      else if (dlg.open) dlg.close();
      if (!job.running) {
        await loadTree();
        highlight(job.changed);
        showCurrent();
        announce(job);
        break;
      }
      await new Promise(r => setTimeout(r, 200));
    }
  } finally {
    polling = false;
  }
}

// ---- configuration files ------------------------------------------------

async function configRequest(path) {
  const p = panel();
  const input = document.getElementById("config-file");
  const file = input.files && input.files[0];
  if (!file) {
    p.replaceChildren(el("p", { class: "error", role: "alert" }, "Choose a configuration file first."));
    input.focus();
    return null;
  }
  const text = await file.text();
  try {
    return { name: file.name, data: await api(path, { file: file.name, text: text }) };
  } catch (e) {
    p.replaceChildren(el("p", { class: "error refusal", role: "alert" }, e.message));
    return null;
  }
}

async function download() {
  const r = await configRequest("/api/download");
  if (!r) return;
  const d = r.data;
  const parts = [el("h2", {}, "Download of " + r.name)];
  if (d.error) parts.push(el("p", { class: "error refusal", role: "alert", id: "download-error" }, d.error));
  if (d.problems.length)
    parts.push(el("ul", { class: "problems", "aria-label": "problems" }, ...d.problems.map(p => el("li", {}, p))));
  if (d.lines.length) parts.push(el("ol", { class: "lines" }, ...d.lines.map(l => el("li", {}, l))));
  panel().replaceChildren(...parts);
  await loadTree();
}

async function diff() {
  const r = await configRequest("/api/diff");
  if (!r) return;
  const d = r.data;
  const parts = [el("h2", {}, r.name + " compared with the device")];
  if (d.equal) parts.push(el("p", { id: "diff-equal" }, "Equal: the device holds the file's configuration."));
  const side = s => s === null ? "(none)" : s.shown + (s.unit ? " " + s.unit : "");
  const rows = [...d.device.map(x => [x.name, "", JSON.stringify(x.a), JSON.stringify(x.b)]),
                ...d.variables.map(x => [x.name, x.label, side(x.a), side(x.b)])];
  if (rows.length) {
    const head = el("tr", {}, ...["Name", "Label", "File", "Device"].map(h => el("th", { scope: "col" }, h)));
    parts.push(el("table", { class: "diff" }, el("caption", {}, rows.length + " differences"),
      el("thead", {}, head), el("tbody", {}, ...rows.map(r => el("tr", {}, ...r.map(c => el("td", {}, c)))))));
  }
  panel().replaceChildren(...parts);
}

// ---- start -----------------------------------------------------------------

function setAll(open) {
  for (const d of document.querySelectorAll("#tree details")) d.open = open;
}

document.addEventListener("DOMContentLoaded", () => {
  const select = document.getElementById("lang");
  if (lang) select.value = lang;
  select.addEventListener("change", () => {
    lang = select.value;
    const u = new URL(location.href);
    u.searchParams.set("lang", lang);
    history.replaceState(null, "", u);
    loadTree();
  });
  document.getElementById("expand").addEventListener("click", () => setAll(true));
  document.getElementById("collapse").addEventListener("click", () => setAll(false));
  document.getElementById("upload").addEventListener("click", (e) => {
    e.currentTarget.href = "/api/upload?token=" + encodeURIComponent(token) + "&lang=" + encodeURIComponent(lang);
  });
  document.getElementById("download").addEventListener("click", download);
  document.getElementById("diff").addEventListener("click", diff);
  // Enter in the dialog's input answers as OK does.
  document.getElementById("dialog-form").addEventListener("submit", (e) => { e.preventDefault(); answer("ok"); });
  document.getElementById("dialog-keep").addEventListener("click", () => answer("keep"));
  document.getElementById("dialog-abort").addEventListener("click", () => answer("abort"));
  document.getElementById("dialog").addEventListener("cancel", (e) => { e.preventDefault(); answer("abort"); });
  const tree = document.getElementById("tree");
  tree.addEventListener("keydown", treeKey);
  tree.addEventListener("focusin", (e) => { if (e.target.matches(ENTRIES)) setCurrent(e.target); });
  // A menu closed over the entry that Tab comes back to hands that over to the menu.
  tree.addEventListener("toggle", () => {
    const e = current && tree.querySelector("[data-name=\"" + CSS.escape(current) + "\"]");
    if (e && !e.getClientRects().length) setCurrent(shownEntry(e));
  }, true);
  document.getElementById("panel").addEventListener("keydown", (e) => {
    if (e.key === "Escape") { e.preventDefault(); backToTree(); }
  });
  loadTree().then(() => api("/api/job")).then(job => { if (job.running) poll(); }).catch(() => {});
});
