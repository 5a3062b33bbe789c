"""What the web checks share: a line for each case ("ok" or "FAIL", then what went
wrong), the summary and its exit status, and the browser checks' loop (each check
in a headless Chromium of its own, reported, its profile seen removed)."""
import os
import signal
import sys
import traceback


def chosen(checks, names):
    """The checks named on the command line, in their own order; all of them when none is named."""
    return [fn for fn in checks if not names or fn.__name__ in names]


def report(name, problems, detail=""):
    """Prints a case's line and what went wrong in it; whether it passed."""
    print(f"{'ok  ' if not problems else 'FAIL'} {name}{detail}")
    for problem in problems:
        print("     " + problem)
    return not problems


def summary(failed, total, noun, failed_verb="failed", passed_verb="passed"):
    """The last line, and the exit status: 1 when any case failed."""
    if failed:
        print(f"{len(failed)} {noun}(s) {failed_verb}: {', '.join(failed)}")
        return 1
    print(f"all {total} {noun}s {passed_verb}")
    return 0


def screen_of(browser):
    """The page's 25 rows, for the report of a failed check."""
    return ["screen:"] + ["  " + r.rstrip() for r in browser.screen()["rows"]]


def run_in_browsers(checks, site, play, noun, diagnose=screen_of):
    """Each check in a browser of its own, the site served on 127.0.0.1: `play(check, browser,
    server, i)` runs the i-th. A failure prints its traceback and the lines `diagnose(browser)`
    gives; a browser profile left behind fails the check too. The exit status."""
    import cdp  # needs python3-websocket: only the browser checks import it

    # A stop from outside (a timeout, Ctrl-C) still closes every browser and the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    server = cdp.SiteServer(site)
    failed = []
    try:
        for i, fn in enumerate(checks):
            browser = cdp.Browser()
            try:
                play(fn, browser, server, i)
                print(f"ok   {fn.__name__}")
            except Exception:  # noqa: BLE001 - every check reports, then the next runs
                failed.append(fn.__name__)
                print(f"FAIL {fn.__name__}")
                traceback.print_exc()
                try:
                    for line in diagnose(browser):
                        print("     " + line)
                except Exception:  # noqa: BLE001 - a page too broken to ask: the traceback says it
                    pass
            finally:
                browser.close()
                if os.path.exists(browser.profile):
                    failed.append(f"{fn.__name__} (its browser profile {browser.profile} was left behind)")
                    print(f"FAIL {fn.__name__}: the browser's profile was left behind")
    finally:
        server.close()
    return summary(failed, len(checks), noun)
