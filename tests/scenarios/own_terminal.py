"""A program started as a desktop's file manager starts it: a terminal window of its own, or none.

Under Xvfb, with xterm as the one terminal on the search path and xdotool to see its window and
type in it. A start with no controlling terminal on a display runs in a window; a start with no
display, or from a terminal (a pseudo-terminal, even with input and output redirected), runs in place.
"""

import fcntl
import os
import pty
import shutil
import signal
import subprocess
import termios
import time

import messages
from elvane import place_us
from fixtures import images
from harness import GiB, Skip, check, expect_files, expect_text, scenario

PROGRAM = "frpatch_elvane"
TOOLS = (("Xvfb", "xvfb"), ("xterm", "xterm"), ("xdotool", "xdotool"))
# The desktop's variables that would change the choice of terminal, and the program's own marker.
CHOICE_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "TERMINAL", "XDG_CURRENT_DESKTOP", "FRTOOLS_OWN_TERMINAL")


def require_tools():
    for tool, package in TOOLS:
        if not shutil.which(tool):
            raise Skip("%s is not installed (Debian's %s)" % (tool, package))


class VirtualDisplay:
    """An Xvfb display of its own, stopped on exit; `name` is its DISPLAY."""

    def __enter__(self):
        ready, written = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(written), "-nolisten", "tcp", "-screen", "0",
                                        "1024x768x24"], pass_fds=(written,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(written)
        with os.fdopen(ready) as announced:
            number = announced.readline().strip()  # written once the server takes clients
        if not number:
            self.__exit__()
            raise Skip("Xvfb did not start")
        self.name = ":" + number
        return self

    def __exit__(self, *_):
        self.server.terminate()
        self.server.wait()

    def terminal_windows(self):
        found = subprocess.run(["xdotool", "search", "--class", "xterm"], env={"DISPLAY": self.name},
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return found.stdout.split()

    def press_return(self, window):
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Return"], env={"DISPLAY": self.name},
                       check=True, timeout=30)


def desktop_environment(tools_folder, display=None, **extra):
    """The environment a file manager hands a program: this one without the desktop's variables,
    `display` as DISPLAY, and a search path that holds xterm and the decoder, no other terminal."""
    os.makedirs(tools_folder, exist_ok=True)
    for tool in ("xterm", "xdelta3"):
        link = os.path.join(tools_folder, tool)
        if not os.path.exists(link) and shutil.which(tool):
            os.symlink(shutil.which(tool), link)
    env = {name: value for name, value in os.environ.items() if name not in CHOICE_VARIABLES}
    env["PATH"] = tools_folder
    if display:
        env["DISPLAY"] = display
    env.update(extra)
    return env


def wait_for(what, condition, seconds, still_running=None):
    """Polls `condition` until it gives a true value, which is returned; fails after `seconds`, or
    as soon as `still_running` (a Popen) has ended."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        check(still_running is None or still_running.poll() is None,
              "the program ended (status %s) before %s" % (still_running and still_running.returncode, what))
        check(time.monotonic() < deadline, "no %s after %d s" % (what, seconds))
        time.sleep(0.1)


def copies_of(executable, first):
    """The processes other than `first` that run `executable`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == first:
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == executable:
                found.append(int(entry))
        except OSError:
            pass
    return found


def waits_for_a_key(pid):
    """The process is blocked reading its standard input: at the closing prompt."""
    try:
        with open("/proc/%d/syscall" % pid) as call:
            return call.read().startswith("0 0x0 ")  # read(0, ...)
    except OSError:
        return False


@scenario("double_click_opens_terminal", disk=3 * GiB)
def double_click_opens_terminal(context):
    """Started with no terminal and a display, the patcher runs in an xterm window in its own folder,
    shows the whole dialogue there, makes the French image and closes at the player's key."""
    require_tools()
    folder = context.scratch(3 * GiB)
    facts = place_us(context, folder, "jeu", "game.iso", delta_parts=("jeu", "EV1_Patch_US-FR_1.xdelta"))
    executable = os.path.realpath(os.path.join(folder, PROGRAM))
    shutil.copy2(context.runner.executable(PROGRAM), executable)
    elsewhere = context.scratch(0)  # where the file manager runs, with nothing below it
    window_log = os.path.join(elsewhere, "window.log")
    resources = os.path.join(elsewhere, "xterm.resources")
    with open(resources, "w") as written:
        written.write("XTerm*logging: true\nXTerm*logFile: %s\n" % window_log)
    with VirtualDisplay() as display:
        env = desktop_environment(os.path.join(elsewhere, "bin"), display.name, XENVIRONMENT=resources)
        with open(os.path.join(elsewhere, "first.out"), "wb") as first_output:
            first = subprocess.Popen([executable], cwd=elsewhere, env=env, stdin=subprocess.DEVNULL,
                                     stdout=first_output, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            window = wait_for("terminal window", display.terminal_windows, 30, first)[0]
            copy = wait_for("copy of the program in the window", lambda: copies_of(executable, first.pid), 30, first)[0]
            terminal = os.readlink("/proc/%d/fd/1" % copy)
            check(terminal.startswith("/dev/pts/"), "the copy's output is %s, not a terminal" % terminal)
            wait_for("closing prompt", lambda: waits_for_a_key(copy), 600, first)
            check(first.poll() is None, "the first program did not wait for the window")
            display.press_return(window)
            wait_for("end of the first program", lambda: first.poll() is not None, 30)
            wait_for("closed window", lambda: not display.terminal_windows(), 10)
        finally:
            try:
                os.killpg(first.pid, signal.SIGKILL)  # the first program and the terminal it started
            except ProcessLookupError:
                pass
            first.wait()
    check(first.returncode == 0, "exit status %d" % first.returncode)
    check(not copies_of(executable, first.pid), "a copy of the program still runs")
    with open(os.path.join(elsewhere, "first.out"), "rb") as first_output:
        check(b"Patcheur" not in first_output.read(), "the first program ran the patch itself too")
    with open(window_log, "rb") as log:
        shown = log.read().replace(b"\r\n", b"\n")
    image, output = context.display("jeu", "game.iso"), context.display("jeu", "game_patched.iso")
    # The closing key is echoed by the terminal: the line it ends.
    expect_text(Shown(shown), messages.banner("Elvane") + messages.recognised(False, image) + messages.PATCHING
                + messages.success(output) + messages.CLOSING + "\n", "utf-8")
    expect_files(folder, [PROGRAM, "jeu/game.iso", "jeu/game_patched.iso", "jeu/EV1_Patch_US-FR_1.xdelta"])
    check(images.file_sha256(os.path.join(folder, "jeu", "game_patched.iso")) == facts["french_sha256"],
          "the French image differs from the decoder's own")


class Shown:
    """What a window showed, as harness.expect_text reads a run's output."""

    def __init__(self, data):
        self.data = data

    def text(self, encoding):
        return self.data.decode(encoding, errors="replace")


def run_in_place(display, argv, cwd, env, stdin, stdout, controlling_terminal=None):
    """Runs `argv` with no terminal window allowed: fails as soon as one opens. The program runs in a
    session of its own, whose controlling terminal is `controlling_terminal` (a descriptor) if given."""
    def take_terminal():
        if controlling_terminal is not None:
            fcntl.ioctl(controlling_terminal, termios.TIOCSCTTY, 0)
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.STDOUT,
                               start_new_session=True, preexec_fn=take_terminal)
    try:
        deadline = time.monotonic() + 60
        while process.poll() is None:
            check(display is None or not display.terminal_windows(), "a terminal window opened")
            check(time.monotonic() < deadline, "the program did not end")
            time.sleep(0.1)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    return process.returncode


def read_all(descriptor):
    """Everything a pseudo-terminal's other side wrote, once its last writer has closed it."""
    data = b""
    while True:
        try:
            chunk = os.read(descriptor, 65536)
        except OSError:  # EIO: no writer left
            return data
        if not chunk:
            return data
        data += chunk


@scenario("double_click_unchanged_starts", disk=0)
def unchanged_starts(context):
    """With no display, or from a terminal (a pseudo-terminal as the controlling terminal, with the
    standard streams on it or redirected away from it), the program runs in place as always."""
    require_tools()
    folder = context.scratch(0)  # no image: the not-found dialogue, cheap and whole
    executable = context.runner.executable(PROGRAM)
    expected = messages.banner("Elvane") + messages.ELVANE_NOT_FOUND + messages.CLOSING
    tools = os.path.join(context.scratch(0), "bin")
    output_path = os.path.join(os.path.dirname(tools), "in-place.out")

    def in_place(what, display, controlling_terminal=None, stdin=subprocess.DEVNULL):
        env = desktop_environment(tools, display and display.name)
        with open(output_path, "wb") as output:
            status = run_in_place(display, [executable], folder, env, stdin, output, controlling_terminal)
        with open(output_path, "rb") as output:
            shown = Shown(output.read())
        try:
            expect_text(shown, expected, "utf-8")
        except Exception as failure:
            raise type(failure)("%s: %s" % (what, failure))
        check(status == 0, "%s: exit status %d" % (what, status))

    in_place("no display", None)
    with VirtualDisplay() as display:
        main, other = pty.openpty()
        try:
            in_place("a terminal, its input and output redirected", display, controlling_terminal=other)
            settings = termios.tcgetattr(other)
            settings[3] &= ~termios.ECHO  # the key typed ahead is not shown before the dialogue
            termios.tcsetattr(other, termios.TCSANOW, settings)
            os.write(main, b"\n")
            env = desktop_environment(tools, display.name)
            status = run_in_place(display, [executable], folder, env, other, other, controlling_terminal=other)
            os.close(other)
            other = None
            expect_text(Shown(read_all(main).replace(b"\r\n", b"\n")), expected, "utf-8")
            check(status == 0, "a terminal: exit status %d" % status)
        finally:
            os.close(main)
            if other is not None:
                os.close(other)
