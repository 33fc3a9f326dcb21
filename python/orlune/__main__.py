"""Validate PDF files from the command line: ``python -m orlune FILE... [--profile P]``."""

import argparse
import sys

from . import ValidationError, validate_pdf


def main(argv=None):
    parser = argparse.ArgumentParser(prog="orlune", description="Validate PDF files against PDF/A or PDF/UA.")
    parser.add_argument("files", nargs="+", help="PDF files to validate")
    parser.add_argument("--profile", help="profile to validate against (default: the one the document declares)")
    args = parser.parse_args(argv)
    status = 0
    for path in args.files:
        try:
            report = validate_pdf(path, profile=args.profile)
        except (ValidationError, OSError) as error:
            print(f"{path}: {type(error).__name__}: {error}", file=sys.stderr)
            status = 2
            continue
        sys.stdout.write(str(report))
        if not report.is_compliant and status == 0:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
