"""Drives Kelvio through the accessibility bus (AT-SPI) only: no pointer and no key
events. It connects to the built-in simulator, then to the pymodbus fake sensor over
Modbus TCP, each time with the accessibility actions of the controls and text set
through their editable-text interface, and reads the value tiles, the sensor header
and the device information of the Actuals page from the bus. On the way it checks what
a screen reader needs besides names: a drop-down tells its shown option, the page tabs
tell the chosen one, a text field given the focus by its action takes typed keys, and a
drop-down out of view is scrolled into view before its menu opens.

Run by scripts/atspi-run, which provides the X display, the private D-Bus session and
the accessibility bus:

    drive_kelvio.py <kelvio program> <settings folder> <fake sensor TCP port>

Exit code 0 when every step worked; otherwise it names the step that failed.
"""

import os
import subprocess
import sys
import time

import pyatspi

STEP_TIMEOUT = 20.0


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=STEP_TIMEOUT):
    """Polls `probe` until it returns something true; fails naming `what`."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            found = probe()
        except Exception as error:  # objects come and go while the window changes
            found = None
            last_error = error
        if found:
            return found
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}" + (f" ({last_error!r})" if last_error else ""))
        time.sleep(0.1)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def descendants(root):
    """Every showing object below `root`, in tree order."""
    out = []
    stack = [root]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        try:
            children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
        except Exception:
            continue
        for child in reversed(children):
            if child is not None and showing(child):
                stack.append(child)
        if acc is not root:
            out.append(acc)
    return out


def find(root, role, name):
    for acc in descendants(root):
        if acc.getRole() == role and acc.name == name:
            return acc
    return None


def act(acc, *names):
    """Runs the first of the named actions the object offers (Press, Toggle, ...)."""
    action = acc.queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for i, offered_name in enumerate(offered):
        if offered_name.lower() in [n.lower() for n in names]:
            action.doAction(i)
            return
    raise Failure(f"'{acc.name}' offers {offered}, none of {names}")


def text_of(acc):
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def set_text(acc, value):
    acc.queryEditableText().setTextContents(value)
    if text_of(acc) != value:
        raise Failure(f"'{acc.name}' shows '{text_of(acc)}' after its text was set to '{value}'")


def labels(root):
    return [acc.name for acc in descendants(root)
            if acc.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC) and acc.name]


def read_actuals(app, expected_name):
    """The Actuals page as the bus shows it: its tiles, header and device information."""
    def tiles():
        found = {}
        everything = descendants(app)
        # A tile is a text with its unit button beside it ("Unit: Flow").
        units = {acc.name[len("Unit: "):] for acc in everything
                 if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name.startswith("Unit: ")}
        for acc in everything:
            try:
                # The tiles are read-only texts named by their label.
                if acc.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT) and acc.name in units:
                    value = text_of(acc)
                    if acc.name and value and any(c.isdigit() for c in value):
                        found[acc.name] = value
            except Exception:
                continue
        return found if len(found) >= 2 else None

    try:
        values = wait_for("the value tiles to show numbers", tiles)
    except Failure:
        for acc in descendants(app):
            print("  bus:", acc.getRoleName(), repr(acc.name), repr(text_of(acc))[:60], file=sys.stderr)
        raise
    texts = wait_for(f"the sensor header ('{expected_name}...')",
                     lambda: next((t for t in [labels(app)] if any(x.startswith(expected_name) for x in t)), None))
    if "Connected" in texts and "Disconnected" in texts:
        raise Failure("the bus shows both 'Connected' and 'Disconnected'")
    info = wait_for("the device information", lambda: device_info(app))
    return values, texts, info


def device_info(app):
    """Name and value pairs of the device-information grid (label pairs in its cells)."""
    pairs = {}
    for acc in descendants(app):
        if acc.getRole() != pyatspi.ROLE_FILLER or acc.childCount != 2:
            continue
        first, second = acc.getChildAtIndex(0), acc.getChildAtIndex(1)
        roles = (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC)
        if first.getRole() in roles and second.getRole() in roles and first.name and second.name:
            pairs[first.name] = second.name
    return pairs if len(pairs) >= 3 else None


def connect_with(app, protocol, fields):
    radio = wait_for(f"the '{protocol}' choice", lambda: find(app, pyatspi.ROLE_RADIO_BUTTON, protocol))
    act(radio, "Toggle", "Press")
    for name, value in fields.items():
        field = wait_for(f"the '{name}' field", lambda n=name: find(app, pyatspi.ROLE_TEXT, n)
                         or find(app, pyatspi.ROLE_ENTRY, n))
        set_text(field, value)
    button = wait_for("the Connect button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Connect"))
    act(button, "Press")


def open_page(app, entry):
    item = wait_for(f"the drawer entry '{entry}'",
                    lambda: next((a for a in descendants(app) if a.name == entry
                                  and a.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL)), None))
    act(item, "Toggle", "Press", "Activate")


KEY_DOWN, KEY_RETURN, KEY_ESCAPE = 0xFF54, 0xFF0D, 0xFF1B


def press_keys(*keysyms):
    for keysym in keysyms:
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        time.sleep(0.1)


def extents(acc):
    return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def check_drop_down(app):
    """A drop-down is named by its label and tells its shown option in its description,
    also after another option is chosen from its menu."""
    radio = wait_for("the 'Modbus RTU' choice", lambda: find(app, pyatspi.ROLE_RADIO_BUTTON, "Modbus RTU"))
    act(radio, "Toggle", "Press")
    parity = wait_for("the 'Parity' drop-down", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Parity"))
    shown = parity.description
    if not shown:
        raise Failure("the 'Parity' drop-down does not tell its shown option on the bus")
    # The open menu is a pop-up, which the bus does not list under the application: it is
    # worked with the keys, as a screen reader's user does (it holds the keyboard).
    act(parity, "Press")
    time.sleep(0.5)
    press_keys(KEY_DOWN, KEY_RETURN)
    chosen = wait_for("another option told by the 'Parity' drop-down",
                      lambda: parity.description if parity.description != shown else None)
    print(f"Drop-down: Parity tells '{shown}', then '{chosen}'")


def check_tabs(app):
    """The page tabs tell which one is chosen (the one selected tab) and follow a choice
    made through a tab's action."""
    # Read anew each time: the page below the tabs is rebuilt while they are walked.
    def tabs():
        return [a for a in descendants(app) if a.getRole() == pyatspi.ROLE_PAGE_TAB] or None

    def selected():
        return [t.name for t in tabs() if t.getState().contains(pyatspi.STATE_SELECTED)]

    found = wait_for("the page tabs", tabs)
    try:
        first = wait_for("a selected tab", selected, 3)
    except Failure:
        first = []
    if len(first) != 1:
        raise Failure(f"the bus selects the tabs {first} of {[t.name for t in found]}, not the one chosen")
    other = next(t for t in found if t.name != first[0])
    act(other, "Press", "Click")
    wait_for(f"the tab '{other.name}' to be the one selected", lambda: selected() == [other.name])
    back = wait_for(f"the tab '{first[0]}'", lambda: next(t for t in tabs() if t.name == first[0]))
    act(back, "Press", "Click")
    wait_for(f"the tab '{first[0]}' to be the one selected again", lambda: selected() == first)
    print(f"Tabs: '{first[0]}' selected, then '{other.name}', then '{first[0]}' again")


def check_typing_after_focus_action(app, name):
    """A text field given the focus through its accessibility action takes typed keys."""
    field = wait_for(f"the '{name}' field", lambda: find(app, pyatspi.ROLE_TEXT, name)
                     or find(app, pyatspi.ROLE_ENTRY, name))
    before = text_of(field)
    act(field, "SetFocus", "Focus")
    wait_for(f"the '{name}' field to have the focus", lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    typed = "Hall 7"
    pyatspi.Registry.generateKeyboardEvent(0, typed, pyatspi.KEY_STRING)
    try:
        wait_for(f"the typed '{typed}' in the '{name}' field", lambda: typed in text_of(field), 5)
    except Failure:
        raise Failure(f"the '{name}' field shows '{text_of(field)}' (before: '{before}') after '{typed}' was typed "
                      "into it following its focus action")
    set_text(field, before)
    print(f"Typing: '{name}' took '{typed}' after its focus action")


def check_menu_of_scrolled_away_control(app, window):
    """A drop-down scrolled out of view (the Parameter section's "Filter Type"), pressed
    through its action, is scrolled into view before its menu opens below it (the pop-up
    itself is not listed on the bus)."""
    top = extents(window)
    inside = lambda e: top.y <= e.y and e.y + e.height <= top.y + top.height

    name = "Filter Type"
    button = wait_for(f"the '{name}' drop-down", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, name))
    if inside(extents(button)):
        raise Failure(f"'{name}' is in view already: the check needs a drop-down out of view")
    act(button, "Press")
    time.sleep(0.5)
    where = extents(button)
    # Escape closes the menu without a choice.
    press_keys(KEY_ESCAPE)
    if not inside(where):
        raise Failure(f"'{name}' opened its menu while out of view: at y {where.y}..{where.y + where.height}, "
                      f"the window at y {top.y}..{top.y + top.height}")
    print(f"Menus: '{name}' scrolled into view before its menu opened")


def report(title, values, texts, info):
    print(f"{title}:")
    print("  tiles:", "; ".join(f"{k} = {v}" for k, v in sorted(values.items())))
    print("  texts:", "; ".join(texts))
    print("  device information:", "; ".join(f"{k} = {v}" for k, v in info.items()))


def main():
    program, settings, port = sys.argv[1], sys.argv[2], sys.argv[3]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
    kelvio = subprocess.Popen([program, f"--settings={settings}", "--lang=en", "--width=1100", "--height=720"],
                              env=env)
    try:
        app = wait_for("Kelvio on the accessibility bus", lambda: application(kelvio.pid), 30)
        status = wait_for("the Connect page", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Connect"))
        del status
        window = wait_for("the main window", lambda: next((w for w in app if w is not None and showing(w)), None))

        # What a screen reader needs besides names: each check is reported on its own, and
        # the run goes on after a failed one.
        problems = []

        def check(step, *args):
            try:
                step(*args)
            except Failure as failure:
                problems.append(str(failure))
                print(f"atspi run: FAILED: {failure}", file=sys.stderr)
                if os.environ.get("KELVIO_ATSPI_DUMP"):
                    for acc in descendants(app):
                        print("  bus:", acc.getRoleName(), repr(acc.name), repr(acc.description)[:40], file=sys.stderr)

        check(check_drop_down, app)
        connect_with(app, "Simulation", {})
        report("Simulator", *read_actuals(app, "RQ310/330"))
        check(check_tabs, app)

        open_page(app, "Configuration")
        settings_tab = wait_for("the 'Settings' tab", lambda: find(app, pyatspi.ROLE_PAGE_TAB, "Settings"))
        act(settings_tab, "Press", "Click")
        general = wait_for("the 'General' section", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "General"))
        act(general, "Press", "Toggle")
        check(check_typing_after_focus_action, app, "Location")
        # The drop-downs of the sections below lie out of view.
        for section in ("Units", "Parameter"):
            act(wait_for(f"the '{section}' section", lambda s=section: find(app, pyatspi.ROLE_PUSH_BUTTON, s)),
                "Press", "Toggle")
        check(check_menu_of_scrolled_away_control, app, window)

        open_page(app, "Connect")
        wait_for("'Connected' on the Connect page", lambda: find(app, pyatspi.ROLE_LABEL, "Connected")
                 or find(app, pyatspi.ROLE_STATIC, "Connected"))
        button = wait_for("the Disconnect button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Disconnect"))
        act(button, "Press")
        wait_for("'Disconnected' on the Connect page", lambda: find(app, pyatspi.ROLE_LABEL, "Disconnected")
                 or find(app, pyatspi.ROLE_STATIC, "Disconnected"))

        connect_with(app, "Modbus TCP", {"IP Address": "127.0.0.1", "Port": str(port)})
        report("Fake sensor over Modbus TCP", *read_actuals(app, "RQ310/330"))
        if problems:
            raise Failure("; ".join(problems))
        print("atspi run: passed")
        return 0
    except Failure as failure:
        print(f"atspi run: FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        kelvio.terminate()
        try:
            kelvio.wait(10)
        except subprocess.TimeoutExpired:
            kelvio.kill()


if __name__ == "__main__":
    sys.exit(main())
