#!/usr/bin/env python3
"""Runs the real program in capture mode, headless, and checks the images it writes.

    capture_e2e.py BINARY style THEME   the timer screen and every page in one theme: PNG and
                                        SVG, the texts each must show, repeatability
    capture_e2e.py BINARY scenes        the demo scenes, confetti, scale 2, the other image
                                        formats and the failures

Every capture is a process of its own with a temporary HOME and no display, inside the private
desktop of scripts/desktop-env (run by hand, the script runs itself inside one). Exits 77
(skipped) when ImageMagick's identify is missing.
"""

import concurrent.futures
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

WIDTH, HEIGHT = 360, 480
# The window's background in each theme the tests use: the theme really is the one asked for.
BACKGROUNDS = {"Milk Foam": "#eff1f5", "Sunny Sketch": "#f6c544", "Sketch Light": "#ffffff",
               "Editorial": "#f3f2ee"}
CONFETTI_PALETTE = ["#e5484d", "#f57c1f", "#ffd666", "#53a638", "#785ef0"]

# VANT_PAGE -> the title the page shows.
PAGE_TITLES = {
    "timer": ["Timer"],
    "options": ["Options"],
    "themes": ["Themes"],
    "family": ["Themes"],
    "editor": ["New Theme"],
    "colors": ["New Theme"],
    "stats": ["Focus"],
    "goals": ["Focus"],
    "board": ["Leaderboard"],
    "leaderboard": ["Leaderboard"],
    "player": ["Profile"],
    "signin": ["Account"],
    "sync": ["Account"],
    "account": ["Account"],
    "about": ["About"],
}

# VANT_PAGE -> texts the page's body must show (beyond its title), in every drawing style.
PAGE_TEXTS = {
    "timer": ["Focus", "Short Break", "Long Break", "Rounds", "25:00", "Reset Defaults"],
    "options": ["Always on Top", "SOUND", "Tick Sounds \u2013 Focus", "Volume", "70%",
                "DESKTOP NOTIFICATIONS", "Focus Round End"],
    "stats": ["minutes today", "Today", "This Week", "Day Streak", "All Time", "Goal history"],
    "goals": ["Goal history", "Draft the launch notes"],
    "themes": ["+  New Theme", "Pencil Art", "Editorial", "Sketch", "Light", "Dark"],
    "family": ["+  New Theme", "Pencil Art", "Editorial", "Sketch", "Light", "Dark"],
    "editor": ["Name", "My Theme", "Style", "Light / Dark", "Pencil Art", "Sketch", "Editorial",
               "Focus", "Short Break", "Background", "#eff1f5"],
    "colors": ["Name", "Focus", "Hue", "Saturation", "Brightness", "Hex", "#d20f39"],
    "signin": ["Sync your history and join the leaderboard.", "Continue with Google",
               "Continue with Facebook", "or", "EMAIL", "PASSWORD", "Sign In",
               "Create an account instead"],
    "sync": ["Signed in as Ada", "Add a Picture", "Sync Now", "Leaderboard Name", "Bio",
             "Writing my thesis, one round at a time."],
    "account": ["Signed in as Ada", "Add a Picture", "Sync Now", "Leaderboard Name", "Bio",
                "Writing my thesis, one round at a time."],
    "about": ["Quillbloom", "Version 0.6.0", "Questions or feedback?", "Space",
              "Start or pause the timer", "Tray menu", "Open Data Folder"],
    "board": ["Focus time", "6 players", "Priya", "Ada (you)", "2 h 30 min",
              "You are 3rd of 6 with 1 h 40 min.", "Refresh Now"],
    "leaderboard": ["Focus time", "6 players", "Marcus", "Noor", "25 min", "Refresh Now"],
    "player": ["Priya", "Medical student. Early mornings, long rounds and too much tea.",
               "Heart History", "Today", "Yesterday", "Marcus", "Tomas"],
}

# Another theme of each test theme's family: its card shows only while the family is open.
FAMILY_MEMBER = {"Milk Foam": "Old Parchment", "Sunny Sketch": "Sky Sketch",
                 "Sketch Light": "Sketch Gold", "Editorial": "Editorial Warm"}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def run_headless(binary, home, env, timeout=180):
    """Runs the program as on a machine with no display and no XDG_RUNTIME_DIR; returns its
    status (None when it had to be stopped) and standard error."""
    full = {k: v for k, v in os.environ.items() if not k.startswith("VANT_")}
    for k in ("DISPLAY", "WAYLAND_DISPLAY", "QUILL_GUI_SCALE", "XDG_RUNTIME_DIR",
              "SDL_VIDEODRIVER"):
        full.pop(k, None)
    full.update(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache")
    full.update(env)
    try:
        proc = subprocess.run([binary], env=full, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=timeout)
        return proc.returncode, proc.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return None, f"(still running after {timeout} s, stopped)"


def check_no_window_without_display(binary, root):
    """A normal run (no capture) where nobody could see the window ends at once with an error,
    rather than drawing off-screen forever."""
    for env in ({}, {"DISPLAY": ":9999"}, {"SDL_VIDEODRIVER": "dummy"},
                {"SDL_VIDEODRIVER": "offscreen"}):
        home = tempfile.mkdtemp(dir=root, prefix="home.")
        status, stderr = run_headless(binary, home, env, timeout=60)
        check(status == 1 and stderr.startswith("Error: ") and stderr.count("\n") == 1,
              f"normal run with {env or 'no display'}: status {status}, stderr {stderr!r}")


class Capture:
    """One run of the program: its status, standard error, and what it left in its HOME."""

    def __init__(self, binary, root, path, env):
        self.path = path
        self.env = env
        home = tempfile.mkdtemp(dir=root, prefix="home.")
        self.status, self.stderr = run_headless(binary, home, dict(env, VANT_CAPTURE=path))
        self.data = os.path.join(home, "Library", "Application Support", "brenvik")

    def label(self):
        shown = " ".join(f"{k}={v!r}" for k, v in self.env.items())
        return f"[{shown} VANT_CAPTURE={self.path!r}]"

    def succeeded(self):
        """Status 0 and not a word on standard error (scripts read it)."""
        return check(self.status == 0 and self.stderr == "",
                     f"{self.label()}: status {self.status}, stderr: {self.stderr.strip()}")

    def saved_nothing(self):
        """Capture mode writes no history or goals, and none of the demo data into the settings."""
        for name in ("history.json", "goals.json"):
            check(not os.path.exists(os.path.join(self.data, name)),
                  f"{self.label()}: {name} was written")
        config = os.path.join(self.data, "config.json")
        if os.path.exists(config):
            with open(config, encoding="utf-8") as f:
                text = f.read()
            check('"Ada"' not in text, f"{self.label()}: the demo account was saved")


def run_all(binary, root, jobs):
    """Runs (path, env) captures in parallel; returns the Capture objects in order."""
    workers = max(1, min(4, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(lambda j: Capture(binary, root, j[0], j[1]), jobs))


def png_facts(path):
    """Width, height and number of distinct colours, as ImageMagick reads the file."""
    out = subprocess.run(["identify", "-format", "%w %h %k\n", path], capture_output=True,
                         text=True, check=True).stdout.split()
    return int(out[0]), int(out[1]), int(out[2])


def check_png(cap, scale=None):
    if not check(os.path.exists(cap.path), f"{cap.label()}: no image written"):
        return
    w, h, colours = png_facts(cap.path)
    k = w // WIDTH
    check(k >= 1 and w == k * WIDTH and h == k * HEIGHT and (scale is None or k == scale),
          f"{cap.label()}: image is {w}x{h}")
    check(colours > 1, f"{cap.label()}: blank image ({colours} colour)")


def svg_root(cap):
    """The SVG document's root, when it parses and is 360 x 480."""
    if not check(os.path.exists(cap.path), f"{cap.label()}: no SVG written"):
        return None
    try:
        root = ET.parse(cap.path).getroot()
    except ET.ParseError as e:
        check(False, f"{cap.label()}: not XML: {e}")
        return None
    check(root.tag.rsplit("}", 1)[-1] == "svg" and root.get("width") == str(WIDTH) and
          root.get("height") == str(HEIGHT),
          f"{cap.label()}: root <{root.tag}> {root.get('width')}x{root.get('height')}")
    return root


def local(element):
    return element.tag.rsplit("}", 1)[-1]


def svg_texts(cap):
    """The SVG's texts in document order, or None when it is no 360 x 480 SVG document."""
    root = svg_root(cap)
    if root is None:
        return None
    return ["".join(e.itertext()) for e in root.iter() if local(e) == "text"]


def window_fill(cap):
    """The fill of the rectangle that covers the whole window, drawn first."""
    for e in svg_root(cap).iter():
        if local(e) == "rect" and e.get("width") == str(WIDTH) and e.get("height") == str(HEIGHT):
            return (e.get("fill") or "").lower()
    return None


def shows(cap, texts, wanted):
    """Each wanted text is drawn as one text, or (for the time, whose figures stand in slots of
    their own) as a run of consecutive texts."""
    joined = "".join(texts)
    for w in wanted:
        alternatives = w if isinstance(w, list) else [w]
        check(any(a in texts or a in joined for a in alternatives),
              f"{cap.label()}: no text {' or '.join(map(repr, alternatives))} in {texts}")


def timer_screen_texts(theme):
    focus = "Focus" if theme.startswith("Editorial") else "FOCUS"
    return ["Quillbloom", "Goal for current focus round", "25:00", focus, "1/4", "(5)", "Reset"]


def run_style(binary, root, theme):
    out = os.path.join(root, "out")
    os.mkdir(out)
    jobs = []
    for page in [None] + list(PAGE_TITLES):
        env = {"VANT_THEME": theme}
        if page:
            env["VANT_PAGE"] = page
        for ext in ("png", "svg"):
            jobs.append((os.path.join(out, f"{page or 'screen'}.{ext}"), env))
    # The timer screen again: the same picture to the byte.
    for ext in ("png", "svg"):
        jobs.append((os.path.join(out, f"again.{ext}"), {"VANT_THEME": theme}))

    caps = {c.path: c for c in run_all(binary, root, jobs)}
    for path, cap in caps.items():
        if not cap.succeeded():
            continue
        cap.saved_nothing()
        if path.endswith(".png"):
            check_png(cap, scale=1)
            continue
        texts = svg_texts(cap)
        if texts is None:
            continue
        fill = window_fill(cap)
        page = cap.env.get("VANT_PAGE")
        # A new theme's draft starts from the standard preset, and the window follows the draft.
        wanted = BACKGROUNDS["Milk Foam"] if page in ("editor", "colors") else BACKGROUNDS[theme]
        check(fill == wanted, f"{cap.label()}: window background {fill}, not {wanted}")
        if page:
            shows(cap, texts, [PAGE_TITLES[page]] + PAGE_TEXTS.get(page, []))
            if page in ("themes", "family"):
                member = FAMILY_MEMBER[theme]
                check((member in texts) == (page == "family"),
                      f"{cap.label()}: the card of {member} is {'not ' * (page == 'family')}shown")
            check("Reset" not in texts, f"{cap.label()}: the timer screen shows under the page")
        else:
            shows(cap, texts, timer_screen_texts(theme))
    for ext in ("png", "svg"):
        a, b = os.path.join(out, f"screen.{ext}"), os.path.join(out, f"again.{ext}")
        if os.path.exists(a) and os.path.exists(b):
            with open(a, "rb") as fa, open(b, "rb") as fb:
                check(fa.read() == fb.read(), f"{theme}: two captures of the timer screen "
                      f"differ ({ext})")


def week_start(cap):
    """The first day of the week label ("Dec 13 – Dec 19, 2026", "Dec 29, 2025 – Jan 4, 2026")."""
    for t in svg_texts(cap) or []:
        m = re.fullmatch(r"([A-Z][a-z]{2}) (\d{1,2})(?:, (\d{4}))? \u2013 [A-Z][a-z]{2} \d{1,2}, "
                         r"(\d{4})", t)
        if m:
            return datetime.datetime.strptime(f"{m[1]} {m[2]} {m[3] or m[4]}", "%b %d %Y").date()
    return None


def check_week_back(week0, week1):
    """VANT_WEEK=1 shows the week before VANT_WEEK=0's."""
    if not (week0.succeeded() and week1.succeeded()):
        return
    a, b = week_start(week0), week_start(week1)
    check(a is not None and b is not None and (a - b).days == 7,
          f"week label with VANT_WEEK=0 starts {a}, with VANT_WEEK=1 {b}")


def run_scenes(binary, root):
    out = os.path.join(root, "out")
    os.mkdir(out)
    missing = os.path.join(root, "missing")
    p = lambda name: os.path.join(out, name)  # noqa: E731
    paused = {"VANT_PAGE": "running", "VANT_ELAPSED": "60", "VANT_PAUSED": ""}
    cases = [
        # (path, env, texts the SVG must show, texts it must not)
        (p("paused.svg"), dict(paused, VANT_GOAL="Write the chapter outline"),
         ["24:00", "FOCUS", "1/4", "Write the chapter outline"], ["25:00"]),
        # Characters XML cannot carry are left out of the goal's text: the SVG still parses.
        (p("control-goal.svg"), dict(paused, VANT_GOAL="Plan\x01 the\x1f week\uffff"),
         ["Plan the week", "24:00"], []),
        (p("paused-default.svg"), {"VANT_PAGE": "running", "VANT_PAUSED": "x"},
         ["16:40", "FOCUS"], []),
        (p("ticked.svg"), {"VANT_PAGE": "achieved", "VANT_CELEBRATE": "1"},
         ["Draft the launch notes", "SHORT BREAK", "05:00", "(6)"], ["goals done today!"]),
        (p("own-goal.svg"), {"VANT_PAGE": "achieved", "VANT_CELEBRATE": "0.5",
                             "VANT_GOAL": "Ship the beta"},
         ["Ship the beta", "SHORT BREAK"], ["Draft the launch notes"]),
        # Two demo goals today plus the one just ticked; the row itself has faded out.
        (p("message.svg"), {"VANT_PAGE": "achieved", "VANT_CELEBRATE": "3"},
         ["3 goals done today!", "SHORT BREAK"], ["Draft the launch notes"]),
        # Beyond the clock's range: the timer starts now, so the round is whole.
        (p("elapsed-max.svg"), dict(paused, VANT_ELAPSED="18446744073709551615"),
         ["25:00", "FOCUS"], []),
        (p("browser.svg"), {"VANT_PAGE": "browser"}, ["Quillbloom", "25:00", "FOCUS"], []),
        # Page names are matched exactly: "Timer" opens no page.
        (p("capital.svg"), {"VANT_PAGE": "Timer"}, ["Quillbloom", "25:00", "FOCUS"], []),
        (p("first-frame.svg"), {"VANT_FRAMES": "0"}, ["Quillbloom", "25:00", "FOCUS"], []),
        # Any VANT_STORY renames the account "Me": its initial on the title bar's avatar.
        (p("story-word.svg"), {"VANT_STORY": "word"}, ["25:00"], []),
        # Story boards: the user ("Me", never "Me (you)") holds the chosen place, in each style.
        (p("story1.svg"), {"VANT_PAGE": "board", "VANT_STORY": "1", "VANT_THEME": "Milk Foam"},
         ["Me", "3 h 25 min", "You are 1st of 6 with 3 h 25 min.", "Priya"], ["Me (you)", "Ada"]),
        (p("story0.svg"), {"VANT_PAGE": "leaderboard", "VANT_STORY": "0",
                           "VANT_THEME": "Sunny Sketch"},
         ["You are 1st of 6 with 3 h 25 min."], ["Me (you)"]),
        (p("story3.svg"), {"VANT_PAGE": "board", "VANT_STORY": "3", "VANT_THEME": "Sketch Light"},
         ["You are 3rd of 6 with 3 h 14 min.", "3 h 20 min"], ["Me (you)"]),
        (p("story9.svg"), {"VANT_PAGE": "board", "VANT_STORY": "9", "VANT_THEME": "Editorial"},
         ["You are 6th of 6 with 3 h.", "Noor"], ["Me (you)"]),
        (p("story-word-board.svg"), {"VANT_PAGE": "board", "VANT_STORY": "word"},
         ["Ada (you)", "You are 3rd of 6 with 1 h 40 min."], []),
        (p("update.svg"), {"VANT_UPDATE": "9.9.9"},
         ["Version 9.9.9 is available", "Update", "25:00"], []),
        (p("confetti.svg"), {"VANT_PAGE": "board", "VANT_CONFETTI": "1"}, ["Leaderboard"], []),
        (p("no-confetti.svg"), {"VANT_PAGE": "board"}, ["Leaderboard"], []),
        (p("week0.svg"), {"VANT_PAGE": "stats", "VANT_WEEK": "0"}, ["minutes today"], []),
        (p("week1.svg"), {"VANT_PAGE": "stats", "VANT_WEEK": "1"}, ["minutes today"], []),
        # A week before the calendar begins: the page still draws.
        (p("week-max.svg"), {"VANT_PAGE": "stats", "VANT_WEEK": "18446744073709551615"},
         ["minutes today", "Goal history"], []),
    ]
    images = [
        # (path, env, pixels per point)
        (p("paused.png"), paused, 1),
        (p("paused-again.png"), paused, 1),
        (p("message.png"), {"VANT_PAGE": "achieved", "VANT_CELEBRATE": "3"}, 1),
        (p("confetti.png"), {"VANT_PAGE": "board", "VANT_CONFETTI": "1"}, 1),
        (p("story6.png"), {"VANT_PAGE": "board", "VANT_STORY": "6"}, 1),
        (p("scale2.png"), {"QUILL_GUI_SCALE": "2"}, 2),
        (p("screen.jpg"), {}, 1),
        (p("screen.jpeg"), {}, 1),
        (p("screen.webp"), {}, 1),
        (p("screen.tif"), {}, 1),
        (p("screen.tiff"), {}, 1),
    ]
    failing = [
        "",  # capture mode is on, but there is nowhere to write
        p("capitals.SVG"),  # not an SVG path, and no image format is named so
        p(".svg"),  # a hidden file name has no extension
        p("no-extension"),
        p("picture.txt"),
        p("folder/"),
        os.path.join(missing, "shot.png"),
        os.path.join(missing, "shot.svg"),
    ]
    jobs = [(c[0], c[1]) for c in cases] + [(i[0], i[1]) for i in images]
    jobs += [(path, {}) for path in failing] + [(p("paused-again.svg"), cases[0][1])]
    caps = run_all(binary, root, jobs)
    by_path = {c.path: c for c in caps}

    for path, _, wanted, unwanted in cases:
        cap = by_path[path]
        if not cap.succeeded():
            continue
        cap.saved_nothing()
        texts = svg_texts(cap)
        if texts is None:
            continue
        shows(cap, texts, wanted)
        joined = "".join(texts)
        for u in unwanted:
            check(u not in joined, f"{cap.label()}: shows {u!r}")

    if os.path.exists(p("story-word.svg")):
        texts = svg_texts(by_path[p("story-word.svg")])
        initials = [t for t in texts if len(t) == 1 and t.isalpha()]
        check(initials == ["M"], f"VANT_STORY=word: avatar initials {initials}, not ['M']")

    # The confetti pieces are drawn in their palette only while the animation runs.
    if os.path.exists(p("confetti.svg")) and os.path.exists(p("no-confetti.svg")):
        with open(p("confetti.svg"), encoding="utf-8") as f:
            with_confetti = f.read().lower()
        with open(p("no-confetti.svg"), encoding="utf-8") as f:
            without = f.read().lower()
        # The board itself paints its hearts and the flame in two of the palette's colours: the
        # pieces show as more of each colour than the board alone has.
        for colour in CONFETTI_PALETTE:
            quoted = f'"{colour}"'
            check(with_confetti.count(quoted) > without.count(quoted),
                  f"confetti: no piece in {colour}")
            if colour not in ("#e5484d", "#f57c1f"):
                check(quoted not in without, f"no confetti asked for, yet {colour} is drawn")

    for path, _, scale in images:
        cap = by_path[path]
        if cap.succeeded():
            cap.saved_nothing()
            check_png(cap, scale=scale)

    for path in failing:
        cap = by_path[path]
        check(cap.status == 1 and cap.stderr.startswith("capture failed: "),
              f"{cap.label()}: status {cap.status}, stderr: {cap.stderr.strip()!r}")
        check(not path or path.endswith("/") or not os.path.exists(path),
              f"{cap.label()}: a file was written")

    check_no_window_without_display(binary, root)
    check_week_back(by_path[p("week0.svg")], by_path[p("week1.svg")])

    # A paused scene captured twice: the same files to the byte.
    for a, b in ((p("paused.svg"), p("paused-again.svg")),
                 (p("paused.png"), p("paused-again.png"))):
        if os.path.exists(a) and os.path.exists(b):
            with open(a, "rb") as fa, open(b, "rb") as fb:
                check(fa.read() == fb.read(), f"two captures of the paused scene differ: {b}")


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("style", "scenes"):
        print(__doc__, file=sys.stderr)
        return 2
    if not shutil.which("identify"):
        print("skipped: ImageMagick's identify is not installed")
        return 77
    # Start-up saves the settings, and with them the program's keyring entry: run outside
    # scripts/desktop-env (by hand), it goes inside, where that keyring is a throw-away one.
    if not os.environ.get("QUILL_DESKTOP_ROOT"):
        here = os.path.dirname(os.path.abspath(__file__))
        desktop_env = os.path.join(here, "..", "..", "scripts", "desktop-env")
        os.execv(desktop_env,
                 [desktop_env, sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="quill-capture-e2e.") as root:
        if sys.argv[2] == "style":
            run_style(binary, root, sys.argv[3])
        else:
            run_scenes(binary, root)
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    if failures:
        return 1
    print("capture e2e passed:", " ".join(sys.argv[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
