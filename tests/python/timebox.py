"""Running a validation with a time bound, for tests of hostile input."""

import threading


def bounded(fn, timeout=60.0):
    """Run ``fn`` on a daemon thread and fail if it has not returned in time;
    its result is returned and its exception raised here."""
    box = {}

    def run():
        try:
            box["value"] = fn()
        except BaseException as exc:  # re-raised on the calling thread
            box["error"] = exc

    t = threading.Thread(target=run, daemon=True)
    t.start()
    t.join(timeout)
    assert not t.is_alive(), "validation did not finish within %.0f s" % timeout
    if "error" in box:
        raise box["error"]
    return box["value"]
