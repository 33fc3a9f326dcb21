"""``python -m orlune.cli``: the same as the ``orlune`` command."""

import sys

from . import main

if __name__ == "__main__":
    sys.exit(main())
