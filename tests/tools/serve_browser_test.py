#!/usr/bin/env python3
"""modhost serve in a real browser: headless Chromium driven by selenium.

Run as `serve_browser_test.py GROUP` (Panel, Safety or Transcripts) with the
environment CTest gives it. Where Chromium, its driver or selenium is missing,
the tests fail: they are never skipped.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

MODHOST = os.environ.get("NW_MODHOST", "")
BIN = os.environ.get("NW_BIN_DIR", "")
TEST_MODULES = os.environ.get("NW_TEST_MODULES", "")
SUFFIX = os.environ.get("NW_MODULE_SUFFIX", ".so")
SCREENSHOT = os.environ.get("NW_SCREENSHOT", "")
WAIT = 30  # seconds for anything the page should show


def module(name):
    folder = BIN if name in ("bool_to_float", "float_divide", "int_to_list") else TEST_MODULES
    return os.path.join(folder, name + SUFFIX)


class Server:
    """`modhost serve LIB` running, its printed address read; ended on exit."""

    def __init__(self, library):
        self.process = subprocess.Popen([MODHOST, "serve", library], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        for _ in range(3):
            line = self.process.stdout.readline()
            found = re.search(r"(http://[^/]+)/\?token=([0-9a-f]+)", line)
            if found:
                self.base, self.token = found.group(1), found.group(2)
                self.url = line.strip()
                return
        self.process.kill()
        raise AssertionError("modhost serve printed no address")

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--window-size=1400,900", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options)


class PanelTest(unittest.TestCase):
    driver = None

    @classmethod
    def setUpClass(cls):
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        if cls.driver is not None:
            cls.driver.quit()

    def until(self, condition, what):
        end = time.time() + WAIT
        while time.time() < end:
            try:
                result = condition()
                if result:
                    return result
            except Exception:  # the page is being redrawn
                pass
            time.sleep(0.1)
        self.fail("the page did not show " + what)

    def open(self, server):
        self.driver.get(server.url)
        self.until(lambda: self.driver.find_elements("css selector", "#plugs tbody tr"), "the plugs")

    def row(self, name):
        for row in self.driver.find_elements("css selector", "#plugs tbody tr"):
            if row.find_element("css selector", ".name").text == name:
                return row
        raise LookupError(name)

    def value(self, index):
        return self.driver.find_element("css selector", "#plug-%d .value .shown" % index).text

    def steps(self):
        return [item.text.split(" !! ")[0] for item in self.driver.find_elements("css selector", "#steps li")]

    def wait_steps(self, count):
        self.until(lambda: len(self.steps()) == count, "%d steps" % count)

    def type_value(self, name, text):
        from selenium.webdriver.common.keys import Keys
        field = self.row(name).find_element("css selector", ".value-field")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)

    def click(self, element_id):
        self.driver.find_element("id", element_id).click()

    def fill(self, element_id, text):
        field = self.driver.find_element("id", element_id)
        field.clear()
        field.send_keys(text)

    def trace(self):
        return self.driver.find_element("id", "trace").text


class Panel(PanelTest):
    def test_a_divisor_of_zero_gives_1e30_with_its_calls(self):
        with Server(module("float_divide")) as server:
            self.open(server)
            self.type_value("Input 1", "6")
            self.wait_steps(1)
            self.type_value("Input 2", "3")
            self.until(lambda: self.value(3) == "2", "Output 2")
            self.type_value("Input 2", "0")
            self.wait_steps(3)
            self.until(lambda: self.value(3) == "1e+30", "Output 1e+30")
            self.assertEqual(self.value(2), "1e+30")
            self.until(lambda: 'GUI_OP_PLUG_CHANGED plug 1 "Input 2"' in self.trace(), "the plug change's call")
            self.assertIn('GUI_HOST_SET_VALUE plug 3 "Output"', self.trace())
            self.assertIn("0x7149F2CA", self.driver.find_element("css selector", "#plug-3 .bits").text)
            self.assertEqual(self.driver.find_element("id", "command").text,
                             "modhost run %s --timeout 5 'set Input 1=6' 'set Input 2=3' 'set Input 2=0'" % module("float_divide"))
            self.assertIn("VL_FloatDivide", self.driver.find_element("id", "identity").text)
            if SCREENSHOT:
                time.sleep(0.5)
                self.driver.save_screenshot(SCREENSHOT)

    def test_a_rebuild_is_loaded_and_the_outputs_it_changed_are_marked(self):
        with tempfile.TemporaryDirectory() as folder:
            library = os.path.join(folder, "panel" + SUFFIX)
            shutil.copy(module("panel_answer_two"), library)
            with Server(library) as server:
                self.open(server)
                self.type_value("In", "5")
                self.until(lambda: self.value(1) == "10", "Out 10")
                # The rebuild: the same module with another answer, written over the file.
                shutil.copy(module("panel_answer_three"), library)
                self.until(lambda: self.value(1) == "15", "Out 15 after the reload")
                marked = self.driver.find_element("id", "plug-1")
                self.assertIn("marked", marked.get_attribute("class"))
                self.assertIn("was 10", marked.text)
                self.assertNotIn("marked", self.driver.find_element("id", "plug-0").get_attribute("class"))
                self.assertEqual(self.steps(), ["set In=5"])

    def test_a_crash_shows_the_banner_and_a_restart_replays(self):
        with Server(module("broken_crash_on_plug_change")) as server:
            self.open(server)
            self.type_value(self.driver.find_element("css selector", "#plug-0 .name").text, "1")
            banner = self.until(lambda: self.driver.find_element("id", "fault").is_displayed() and
                                self.driver.find_element("id", "fault"), "the fault banner")
            self.assertRegex(banner.text, r"the module crashed in gui#\d+ -> GUI_OP_PLUG_CHANGED plug 0")
            command = self.driver.find_element("id", "fault-command").text
            self.assertTrue(command.startswith("modhost run %s --timeout 5 'set " % module("broken_crash_on_plug_change")),
                            command)
            self.click("restart")
            self.until(lambda: not self.driver.find_element("id", "fault").is_displayed(), "the banner gone")
            self.assertEqual(self.steps(), [])

    def test_a_violation_is_marked_in_the_trace_and_on_its_step(self):
        with Server(module("broken_endless_chain")) as server:
            self.open(server)
            self.type_value("Value", "1")
            self.wait_steps(1)
            marked = self.until(lambda: self.driver.find_elements("css selector", "#trace .violation"),
                                "the violation in the trace")
            self.assertIn("the notification chain does not end", marked[0].text)
            self.assertIn("!! 1 violation", self.driver.find_element("css selector", "#steps li").text)

    def test_markup_in_the_module_texts_is_shown_as_text(self):
        with Server(module("panel_markup")) as server:
            self.open(server)
            self.until(lambda: "<img" in self.driver.find_element("id", "identity").text, "the name")
            self.assertEqual(self.driver.find_elements("id", "injected"), [])
            self.assertEqual(self.driver.find_elements("id", "bold"), [])
            self.assertNotEqual(self.driver.title, "injected")
            self.assertEqual(self.driver.find_element("css selector", "#plug-0 .name").text, '<b id="bold">In</b>')
            self.type_value('<b id="bold">In</b>', "4")
            self.until(lambda: self.value(1) == "8", "Out 8")
            self.assertIn('"Out & <i>more</i>"', self.trace())
            self.assertEqual(self.driver.find_elements("css selector", "#trace i, #plugs i, #plugs b"), [])


class Safety(unittest.TestCase):
    def status(self, url, headers=None, data=None):
        request = urllib.request.Request(url, data=data, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=WAIT) as response:
                return response.status
        except urllib.error.HTTPError as error:
            return error.code

    def test_requests_without_the_token_or_from_elsewhere_are_refused(self):
        with Server(module("float_divide")) as server:
            self.assertTrue(server.base.startswith("http://127.0.0.1:"), server.base)
            port = server.base.rsplit(":", 1)[1]
            step = b'{"step": "process 1"}'
            json = {"Content-Type": "application/json"}
            cases = [
                ("the page with its token", server.url, {}, None, 200),
                ("the page without a token", server.base + "/", {}, None, 403),
                ("the page with another token", server.base + "/?token=" + "0" * 32, {}, None, 403),
                ("the events without a token", server.base + "/events", {}, None, 403),
                ("a step without a token", server.base + "/step", json, step, 403),
                ("a step from another site", server.base + "/step?token=" + server.token,
                 dict(json, Origin="http://example.com"), step, 403),
                ("a page under a name of someone's DNS", server.url, {"Host": "rebound.example.com:" + port}, None, 403),
                ("a page under another port", server.url, {"Host": "127.0.0.1:1"}, None, 403),
                ("localhost", server.url, {"Host": "localhost:" + port}, None, 200),
                ("a step from the page itself", server.base + "/step?token=" + server.token,
                 dict(json, Origin=server.base), step, 200),
            ]
            for what, url, headers, data, expected in cases:
                with self.subTest(what):
                    self.assertEqual(self.status(url, headers, data), expected)


# Each module played in the page and by `modhost run --record` with the same
# steps: the page's transcript is the run's. The actions are the page's
# controls; the steps are what a user would type for them.
def float_divide_actions(test):
    test.type_value("Input 1", "6")
    test.wait_steps(1)
    from selenium.webdriver.common.keys import Keys
    test.row("Input 2").find_element("css selector", ".slider").send_keys(Keys.RIGHT)  # 0 to 0.01
    test.wait_steps(2)
    test.click("message")
    test.wait_steps(3)
    test.fill("process-blocks", "2")
    test.click("process")
    test.wait_steps(4)
    test.click("recreate-gui")
    test.wait_steps(5)


def bool_to_float_actions(test):
    test.type_value("Hi Val", "2.5")
    test.wait_steps(1)
    test.row("Bool In").find_element("css selector", ".check").click()
    test.wait_steps(2)
    test.fill("event-type", "1")
    test.click("event")
    test.wait_steps(3)
    test.click("recreate-audio")
    test.wait_steps(4)


def int_to_list_actions(test):
    from selenium.webdriver.support.ui import Select
    list_field = test.row("Out").find_element("css selector", ".list-field")
    list_field.send_keys("Low=5,Mid=10,High=20")
    test.row("Out").find_element("css selector", ".list-set").click()
    test.wait_steps(1)
    Select(test.row("Mode").find_element("css selector", ".choice")).select_by_value("1")
    test.wait_steps(2)
    test.type_value("In", "10")
    test.wait_steps(3)
    test.until(lambda: test.row("Out").find_elements("css selector", ".choice"), "Out's items")
    Select(test.row("Out").find_element("css selector", ".choice")).select_by_value("20")
    test.wait_steps(4)


class Transcripts(PanelTest):
    cases = [
        ("float_divide", float_divide_actions,
         ["set Input 1=6", "set Input 2=0.01", "message O", "process 2", "recreate gui"]),
        ("bool_to_float", bool_to_float_actions,
         ["set Hi Val=2.5", "set Bool In=true", "event 1", "recreate audio"]),
        ("int_to_list", int_to_list_actions,
         ["list Out=Low=5,Mid=10,High=20", "set Mode=1", "set In=10", "set Out=20"]),
    ]

    def test_the_page_and_modhost_run_keep_the_same_transcript(self):
        for name, actions, steps in self.cases:
            with self.subTest(name), Server(module(name)) as server, tempfile.TemporaryDirectory() as folder:
                self.open(server)
                actions(self)
                self.assertEqual(self.steps(), steps)
                link = self.driver.find_element("id", "save-transcript").get_attribute("href")
                with urllib.request.urlopen(link, timeout=WAIT) as response:
                    page = response.read().decode()
                path = os.path.join(folder, name + ".transcript")
                run = subprocess.run([MODHOST, "run", module(name), "--record", path] + steps,
                                     capture_output=True, text=True, timeout=WAIT)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                with open(path) as kept:
                    self.assertEqual(page, kept.read())
                self.assertIn("== step %d: %s" % (len(steps), steps[-1]), page)


if __name__ == "__main__":
    group = sys.argv[1] if len(sys.argv) > 1 else None
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[group]) if group else \
        unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
