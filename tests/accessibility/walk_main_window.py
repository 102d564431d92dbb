#!/usr/bin/python3
"""Walks Corvasta's windows over AT-SPI, as a screen reader sees them, and checks that each
control a user can reach has a name and a fitting role. Run by accessibility_test.sh inside
a virtual X server with its own session bus; exits 1 with the faults listed."""

import sys
import time

import pyatspi

# Roles of controls a user works with: each must have a name.
CONTROLS = {
    "push button", "check box", "radio button", "combo box", "text", "page tab", "table cell",
    "menu item", "tree", "tree table", "list", "table", "spin button", "toggle button",
    "tree item", "list item", "slider",
}


def find_application(name, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name and app.name.lower() == name:
                return app
        time.sleep(0.1)
    return None


def nodes(root):
    """Every node below root with its parent's role, depth first."""
    stack = [(root, "")]
    while stack:
        node, parent_role = stack.pop()
        try:
            role = node.getRoleName()
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:  # a node gone while walked
            continue
        yield node, role, parent_role
        stack.extend((child, role) for child in reversed(children) if child is not None)


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def walk(app):
    """The faults of the controls showing, and every object by role and name."""
    faults = []
    found = {}
    for window in app:
        for node, role, parent_role in nodes(window):
            name = (node.name or "").strip()
            found.setdefault((role, name), node)
            # The text inside an editable combo box is part of the box, which has the name.
            if role in CONTROLS and showing(node) and not name and parent_role != "combo box":
                faults.append(f"a {role} without a name, in a {parent_role}")
    return faults, found


def main():
    app = find_application("corvasta")
    if app is None:
        print("Corvasta did not appear on the accessibility bus")
        return 1
    # Preview, as a screen reader's user presses it, once the typed search enables it; the
    # preview runs in the background: walked again until it lists its file.
    deadline = time.monotonic() + 60
    pressed = False
    while not pressed and time.monotonic() < deadline:
        for node, role, _ in nodes(app):
            if role == "push button" and (node.name or "").startswith("Preview") and \
                    node.getState().contains(pyatspi.STATE_SENSITIVE):
                node.queryAction().doAction(0)
                pressed = True
                break
        else:
            time.sleep(0.2)
    while True:
        faults, found = walk(app)
        if any(role == "table cell" and name.endswith("a.txt") for (role, name) in found):
            break
        if time.monotonic() > deadline:
            for (role, name) in sorted(found):
                print("  found:", role, repr(name))
            break
        time.sleep(0.5)

    def need(role, name, what, checked=None):
        node = found.get((role, name))
        if node is None:
            faults.append(f"{what}: no {role} named {name!r}")
        elif checked is not None and node.getState().contains(pyatspi.STATE_CHECKED) != checked:
            faults.append(f"{what}: {name!r} is {'not ' if checked else ''}ticked for a screen reader")

    need("text", "Search for", "the search field")
    need("text", "Replace with", "the replacement field")
    for box in ("Regular expression", "Match whole words", "Match case", "Literal replacement"):
        need("check box", box, "an option box")
    for tab in ("Replace", "Options", "Log", "Test", "Preview"):
        need("page tab", tab, "a tab")
    need("tree", "Folders", "the folder tree")
    need("table cell", "data", "the ticked folder", checked=True)
    need("table cell", "tmp", "a folder not ticked", checked=False)
    need("text", "Log", "the log")
    preview_rows = [name for (role, name) in found if role == "table cell" and name.endswith("a.txt")]
    if not preview_rows:
        faults.append("the preview's rows: no row names the changed file a.txt")
    lists = [role for (role, name) in found if name == "Files that would change"]
    if not lists or lists[0] not in ("tree", "tree table", "list", "table"):
        faults.append(f"the preview's file list: roles {lists}")

    for fault in faults:
        print(fault)
    print(f"{len(found)} accessible objects walked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
