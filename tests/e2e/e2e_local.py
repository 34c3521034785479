#!/usr/bin/env python3
"""Local mode: no drop file, the sysop at the keyboard."""
# ctest: local_start
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check  # noqa: E402,F401


def local_start(session):
    """Local mode at the sysop's keyboard shows the menu."""
    session.start({}, args=())
    e2e.at_menu(session)
    session.keys("Enter")
    e2e.wait_for(lambda: session.shows("Press [Enter]"), "the final prompt")
    session.keys("Enter")
    e2e.ended_cleanly(session)


if __name__ == "__main__":
    e2e.main(globals())
