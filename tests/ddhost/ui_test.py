#!/usr/bin/python3
"""ddhost ui in headless Chromium: the tree in German, an edit made with the
keyboard alone and its road, the entries it changed (a row set too), the
page's roles and labels, a refusal with its reason, a method's prompt
answered, a method aborted part way (Escape on its dialog), a configuration
file compared and refused whole, and requests without the access token
refused. Prints the page's size (checked: under 200 KB) and the time to the
first paint of the tree (not checked: the machine may be loaded).

    ui_test.py DDHOST COMPONENT [SCREENSHOT_DIR]

Screenshots go to SCREENSHOT_DIR (default: the working folder); set
DDHOST_UI_SCREENSHOTS to write them elsewhere (docs/ to renew the README's).
Exits 77 (skipped) when Chromium, its driver or selenium is missing. The
whole run is bounded: every wait has a timeout and an alarm ends the run.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.error
import urllib.request

SKIP = 77
TOTAL_SECONDS = 120
PAGE_BYTES = 200 * 1000
# Roles that a person operates: each needs a name a screen reader can say.
NAMED_ROLES = {"button", "checkbox", "combobox", "textbox", "spinbutton", "link", "DisclosureTriangle",
               "dialog", "radio", "slider", "listbox", "menuitem", "tab", "treeitem", "tree"}


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    skip("python3-selenium is not installed")

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    skip("chromium or chromium-driver is not installed")


def on_alarm(signum, frame):
    raise TimeoutError("the test ran longer than %d s" % TOTAL_SECONDS)


def status_of(url, data=None, headers=None):
    req = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def start_server(ddhost, component, home):
    env = dict(os.environ, ZEB_REGISTRY=os.path.join(home, "registry.json"))
    proc = subprocess.Popen(
        [ddhost, "--component", component, "ui", "--port", "0", "--lang", "de", "--set", "CURROUTPADJSEL=2"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    found = {}

    def read():
        for line in proc.stdout:
            m = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]{32})", line)
            if m:
                found["base"], found["token"] = m.group(1), m.group(2)
                return

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(30)
    if "base" not in found:
        proc.kill()
        raise AssertionError("ddhost ui printed no address: " + proc.stderr.read())
    return proc, found["base"], found["token"]


def check_token(base, token):
    assert status_of(base + "/") == 403
    assert status_of(base + "/?token=" + "0" * 32) == 403
    assert status_of(base + "/api/tree") == 403
    assert status_of(base + "/api/events") == 403
    assert status_of(base + "/api/events?token=" + token[:-1] + "0") in (403,) or token.endswith("0")
    # A change needs the token in a header, not in the address.
    body = b'{"name": "HMILCDCONTRAST", "value": "60"}'
    assert status_of(base + "/api/edit?token=" + token, body) == 403
    assert status_of(base + "/api/tree?token=" + token) == 200


class Page:
    def __init__(self, driver, shots):
        self.d = driver
        self.shots = shots
        # The tree is drawn again after every job: an element found just
        # before may be gone, and is looked for again.
        self.wait = WebDriverWait(driver, 20, ignored_exceptions=[StaleElementReferenceException])

    def find(self, css):
        return self.wait.until(lambda d: d.find_element(By.CSS_SELECTOR, css))

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def entry(self, name, kind):
        return self.find('#tree button[data-type="%s"][data-name="%s"]' % (kind, name))

    def unit(self, name):
        return self.entry(name, "variable").find_element(By.CSS_SELECTOR, ".unit").text

    def shot(self, name):
        self.d.save_screenshot(os.path.join(self.shots, name))

    def keys(self, *keys):
        """Keys pressed where the focus is, as a person at the keyboard."""
        ActionChains(self.d).send_keys(*keys).perform()

    def focused(self):
        return self.js("const a = document.activeElement;"
                       "return {id: a.id, name: a.dataset.name || '', tree: !!a.closest('#tree'),"
                       " open: a.tagName === 'SUMMARY' ? a.parentElement.open : null};")

    def tab_to(self, test, limit=40):
        for _ in range(limit):
            self.keys(Keys.TAB)
            if test(self.focused()):
                return
        raise AssertionError("Tab never reached the element; last: %r" % self.focused())

    def done(self):
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#road #done, #road #aborted, #road .refusal"))
        return self.find("#road").text

    def dialog(self, last):
        """The next open dialog after the one numbered `last`, or None when the job ended."""
        def ready(d):
            state = self.js("const g = document.getElementById('dialog');"
                            "return [g.open, g.dataset.id || '', !!document.querySelector("
                            "'#road #done, #road #aborted, #road .refusal')];")
            if state[0] and state[1] != last:
                return state
            return state if state[2] and not state[0] else False
        state = self.wait.until(ready)
        return state[1] if state[0] else None


def page_size(page):
    """The page's own files as loaded (not the requests' data)."""
    size = page.js("const n = performance.getEntriesByType('navigation')[0];"
                   "return performance.getEntriesByType('resource').filter(r => !r.name.includes('/api/'))"
                   ".reduce((s, r) => s + r.decodedBodySize, n.decodedBodySize);")
    assert 0 < size < PAGE_BYTES, size
    return size


def first_paint(page):
    """Milliseconds from the page's request to the first paint of the tree."""
    return page.wait.until(lambda d: page.js(
        "const m = performance.getEntriesByName('ddhost-tree-painted'); return m.length && m[0].startTime;"))


def accessible(page, where, dialog=False):
    """Every control the page shows has a role with a name, and an open dialog is modal and named
    (while it is open, the rest of the page is out of reach)."""
    nodes = page.d.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    unnamed, dialogs = [], 0
    for n in nodes:
        role = n.get("role", {}).get("value")
        if n.get("ignored") or role not in NAMED_ROLES:
            continue
        if not str(n.get("name", {}).get("value", "")).strip():
            unnamed.append(role + " " + str(n.get("backendDOMNodeId")))
        if role == "dialog":
            dialogs += 1
            props = {p["name"]: p["value"].get("value") for p in n.get("properties", [])}
            assert props.get("modal") is True, (where, n)
    assert not unnamed, (where, unnamed)
    assert dialogs == (1 if dialog else 0), (where, dialogs)
    # A tree role is only claimed with its items.
    assert page.js("return [...document.querySelectorAll('[role=tree]')]"
                   ".every(t => t.querySelector('[role=treeitem]'));"), where


def keyboard_edit(page):
    """Expand the tree, walk to an entry, edit it and come back: keys only."""
    page.find("#tree summary")
    page.wait.until(lambda d: page.js("return document.documentElement.lang") == "de")
    page.figures = (page_size(page), first_paint(page))
    page.tab_to(lambda f: f["id"] == "expand")
    page.keys(Keys.ENTER)
    assert "MASSE/VOLUMEN" in page.find("#tree").text  # the German labels
    before = page.unit("CURROUTPASSIGNEDVAL04MA")
    page.shot("ui-tree.png")
    page.tab_to(lambda f: f["tree"])
    for _ in range(20):
        if page.focused()["name"] == "CURROUTPASSIGN":
            break
        page.keys(Keys.ARROW_DOWN)
    assert page.focused()["name"] == "CURROUTPASSIGN", page.focused()
    page.keys(Keys.ENTER)
    page.wait.until(lambda d: page.focused()["id"] == "edit-input")
    accessible(page, "an entry's edit")
    page.keys("5")  # the offered row whose text begins with 5
    assert Select(page.find("select#edit-input")).first_selected_option.get_attribute("value") == "5"
    page.keys(Keys.TAB, Keys.ENTER)  # Write
    return before


def edit_road(page):
    before = keyboard_edit(page)
    road = page.done()
    assert "post-edit actions:" in road and "attributes that changed:" in road, road
    after = page.wait.until(lambda d: page.unit("CURROUTPASSIGNEDVAL04MA") != before and
                            page.unit("CURROUTPASSIGNEDVAL04MA"))
    assert (before, after) == ("kg/h", "dm³/h"), (before, after)
    page.wait.until(lambda d: "changed" in page.entry("CURROUTPASSIGNEDVAL04MA", "variable").get_attribute("class"))
    assert page.find("#current .value").text == "VOLUMENFLUSS", page.find("#current").text
    said = page.js("return document.getElementById('announce').textContent")
    assert said.startswith("CURROUTPASSIGN done; "), said
    # Only its offered rows changed: highlighted, and said to a screen reader.
    rows = page.entry("STATERELOUTPASSIGN", "variable")
    assert rows.get_attribute("data-changed") == "rows", rows.get_attribute("data-changed")
    assert "changed" in rows.get_attribute("class")
    assert rows.get_attribute("aria-description") == "changed by the last edit: offered rows"
    page.shot("ui-edit-road.png")
    # Escape comes back to the entry; the tree is one stop of Tab.
    page.keys(Keys.ESCAPE)
    assert page.focused()["name"] == "CURROUTPASSIGN", page.focused()
    # Left goes up to the menu and closes it, Right opens it again.
    page.keys(Keys.ARROW_LEFT)
    assert page.focused()["open"] is True, page.focused()
    page.keys(Keys.ARROW_LEFT)
    assert page.focused()["open"] is False, page.focused()
    page.keys(Keys.ARROW_RIGHT, Keys.ARROW_DOWN)
    assert page.focused()["name"] == "CURROUTPASSIGN", page.focused()
    page.keys(Keys.TAB)
    assert not page.focused()["tree"], page.focused()


def refused(page):
    page.entry("HMILCDCONTRAST", "variable").click()
    field = page.find("input#edit-input")
    field.clear()
    field.send_keys("500")
    page.find("#write").click()
    page.done()
    reason = page.find("#road .refusal").text
    assert "above 100" in reason, reason


def run_method(page, name, answer_step):
    """Runs a method; answer_step(page, n, dialog_text) answers the nth dialog."""
    page.entry(name, "method").click()
    page.find("#run").click()
    last, n = "", 0
    while n < 30:
        last = page.dialog(last)
        if last is None:
            return page.done()
        n += 1
        answer_step(page, n, page.find("#dialog-text").text)
    raise AssertionError("more dialogs than expected")


def prompt_answered(page):
    prompts = []

    def answer(p, n, text):
        value = p.d.find_elements(By.CSS_SELECTOR, "#dialog-value")
        if value:
            prompts.append(text)
            if len(prompts) == 1:
                p.shot("ui-method-dialog.png")
                accessible(p, "a method's prompt", dialog=True)
            value[0].clear()
            value[0].send_keys("19.5")
        # Enter answers: in the value's field, or on OK, which has the focus.
        p.keys(Keys.ENTER)

    transcript = run_method(page, "TrimmCurrOutp1", answer)
    assert prompts, transcript
    assert "-> 19.5" in transcript and "end TrimmCurrOutp1" in transcript, transcript


def aborted(page):
    def answer(p, n, text):
        # Escape aborts the second dialog; the abort method's dialogs are acknowledged.
        if n == 2:
            p.keys(Keys.ESCAPE)
        else:
            p.find("#dialog-ok").click()

    transcript = run_method(page, "TrimmCurrOutp1", answer)
    abort_methods = transcript.find("AbortMethods -> [return_to_normal]")
    assert abort_methods > 0, transcript
    # The abort method's own dialog, answered after the abort.
    assert transcript.find('Acknowledge("HINWEIS-', abort_methods) > 0, transcript
    assert "end TrimmCurrOutp1 (aborted)" in transcript, transcript
    assert page.find("#aborted")


def configuration(page, base, token, home):
    """A file with one value out of range: compared, then refused whole."""
    req = urllib.request.Request(base + "/api/upload", headers={"X-Ddhost-Token": token})
    with urllib.request.urlopen(req, timeout=10) as r:
        config = json.load(r)
    for v in config["variables"]:
        if v["name"] == "HMILCDCONTRAST":
            v["value"] = 500
        if v["name"] == "HMIDAMPING":
            v["value"] = 7.0
    path = os.path.join(home, "changed-config.json")
    with open(path, "w") as f:
        json.dump(config, f)
    page.find("#config-file").send_keys(path)
    page.find("#diff").click()
    table = page.find("#panel table.diff").text
    assert "HMIDAMPING" in table and "HMILCDCONTRAST" in table, table
    page.find("#download").click()
    refusal = page.find("#download-error").text
    assert "nothing was written" in refusal, refusal
    assert "HMILCDCONTRAST" in page.find("#panel .problems").text
    value = lambda d: page.entry("HMIDAMPING", "variable").find_element(By.CSS_SELECTOR, ".value").text
    shown = page.wait.until(value)
    assert shown == "5", shown


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    ddhost, component = sys.argv[1], sys.argv[2]
    shots = os.environ.get("DDHOST_UI_SCREENSHOTS") or (sys.argv[3] if len(sys.argv) > 3 else ".")
    os.makedirs(shots, exist_ok=True)
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(TOTAL_SECONDS)
    with tempfile.TemporaryDirectory() as home:
        proc, base, token = start_server(ddhost, component, home)
        driver = None
        try:
            check_token(base, token)
            opts = webdriver.ChromeOptions()
            opts.binary_location = CHROMIUM
            for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--disable-dev-shm-usage", "--window-size=1200,800",
                         "--user-data-dir=" + os.path.join(home, "chromium")):
                opts.add_argument(flag)
            driver = webdriver.Chrome(service=Service(DRIVER), options=opts)
            driver.set_page_load_timeout(30)
            driver.set_script_timeout(10)
            driver.set_window_size(1200, 800)
            driver.get(base + "/?token=" + token)
            page = Page(driver, shots)
            edit_road(page)
            refused(page)
            prompt_answered(page)
            aborted(page)
            configuration(page, base, token, home)
            # Once more in a browser that has started: what a person sees on opening the page.
            driver.get(base + "/?token=" + token)
            print("ui_test: page %d bytes; first paint of the tree %.0f ms after the request "
                  "(%.0f ms in the browser just started)" % (page.figures[0], first_paint(page), page.figures[1]))
            # The page's own address without the token is refused too.
            driver.get(base + "/")
            assert "403" in driver.find_element(By.TAG_NAME, "body").text
        finally:
            if driver:
                driver.quit()
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    print("ui_test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
