#!/usr/bin/env python3
"""The layout rules of db/ (db/README.md) that the loader cannot enforce.

The loader only picks up db/NNN_name/{tables,functions,grants,demo}.sql and
db/NNN_name/migrations/NNN_name.sql, so a file anywhere else is silently never
loaded; a function defined in two files ends up as whichever loads last; a
migration that commits on its own can no longer be rolled back whole. All are
caught here. db/releases/ holds frozen earlier releases, never loaded.
"""
import re
import sys
from collections import defaultdict
from pathlib import Path

KINDS = ("tables.sql", "functions.sql", "grants.sql", "demo.sql")
PACKAGE = re.compile(r"^[0-9]{3}_[a-z][a-z0-9_]*$")
MIGRATION = re.compile(r"^([0-9]{3})_[a-z][a-z0-9_]*\.sql$")
# The loader runs every schema step in a transaction of its own.
TRANSACTION = re.compile(r"^\s*(BEGIN|COMMIT|ROLLBACK|END|START\s+TRANSACTION)\s*;", re.I | re.M)
# What each kind may create: tables (and types) change through the tables
# files, the code is re-created from the functions files, privileges come
# from the grants files.
CREATES = [
    (re.compile(r"^\s*CREATE\s+(UNLOGGED\s+)?TABLE\b", re.I | re.M), "tables.sql", "a table"),
    (re.compile(r"^\s*CREATE\s+TYPE\b", re.I | re.M), "tables.sql", "a type"),
    (re.compile(r"^\s*CREATE\s+(OR\s+REPLACE\s+)?FUNCTION\b", re.I | re.M), "functions.sql", "a function"),
    (re.compile(r"^\s*CREATE\s+(OR\s+REPLACE\s+)?VIEW\b", re.I | re.M), "functions.sql", "a view"),
    (re.compile(r"^\s*CREATE\s+(OR\s+REPLACE\s+)?TRIGGER\b", re.I | re.M), "functions.sql", "a trigger"),
    (re.compile(r"^\s*(GRANT|REVOKE)\b", re.I | re.M), "grants.sql", "a grant"),
    # A policy calls functions, which exist only once the functions files ran,
    # and must follow them on every load.
    (re.compile(r"^\s*CREATE\s+POLICY\b", re.I | re.M), "grants.sql", "a policy"),
]
FUNCTION_NAME = re.compile(r"^\s*CREATE\s+(?:OR\s+REPLACE\s+)?FUNCTION\s+([a-z_][a-z0-9_]*\.[a-z_][a-z0-9_]*)\s*\(",
                           re.I | re.M)


def check(db: Path) -> list[str]:
    problems = []
    numbers = defaultdict(list)
    defined = defaultdict(set)
    for entry in sorted(db.iterdir()):
        if entry.name == "releases" and entry.is_dir():
            continue
        if entry.is_file():
            if entry.name != "README.md":
                problems.append(f"{entry.name}: not in a package folder, it would never be loaded")
            continue
        if not PACKAGE.match(entry.name):
            problems.append(f"{entry.name}/: a package folder is named NNN_name")
            continue
        numbers[entry.name[:3]].append(entry.name)
        versions = defaultdict(list)
        for f in sorted(entry.rglob("*")):
            rel = f.relative_to(db)
            migration = f.parent.name == "migrations" and f.parent.parent == entry
            if f.is_dir():
                if f.name != "migrations" or f.parent != entry:
                    problems.append(f"{rel}/: a package holds no folders but migrations/")
                continue
            if migration:
                m = MIGRATION.match(f.name)
                if not m or int(m.group(1)) < 2:
                    problems.append(f"{rel}: a migration is named NNN_name.sql, from 002 on "
                                    "(tables.sql is the first), or it would never be loaded")
                    continue
                versions[int(m.group(1))].append(f.name)
            elif f.name not in KINDS:
                problems.append(f"{rel}: not one of {', '.join(KINDS)}, it would never be loaded")
                continue
            kind_of = "tables.sql" if migration else f.name
            text = re.sub(r"--[^\n]*", "", f.read_text(encoding="utf-8"))
            for pattern, kind, what in CREATES:
                if kind_of != kind and pattern.search(text):
                    problems.append(f"{rel}: creates {what}, which belongs in {kind} or a migration")
            if kind_of == "tables.sql" and TRANSACTION.search(re.sub(r"\$(\w*)\$.*?\$\1\$", "", text, flags=re.S)):
                problems.append(f"{rel}: ends or opens a transaction; the loader runs each step in one")
            for name in FUNCTION_NAME.findall(text):
                defined[name.lower()].add(str(rel))
        for version, names in versions.items():
            if len(names) > 1:
                problems.append(f"{entry.name}/migrations: {', '.join(names)} share the version {version}")
    for number, packages in numbers.items():
        if len(packages) > 1:
            problems.append(f"packages share the number {number}: {', '.join(packages)}")
    for name, files in sorted(defined.items()):
        if len(files) > 1:
            problems.append(f"{name} is defined in {len(files)} files: {', '.join(sorted(files))}")
    return problems


def self_test() -> list[str]:
    """The check itself must see what it is meant to see."""
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        db = Path(tmp)
        (db / "010_a").mkdir()
        (db / "010_b").mkdir()
        (db / "010_a" / "functions.sql").write_text("CREATE OR REPLACE FUNCTION silva.f(x int)\n")
        (db / "010_b" / "functions.sql").write_text("-- CREATE TABLE in a comment\ncreate function silva.F()\n")
        (db / "010_b" / "demo.sql").write_text("CREATE TABLE silva.t (a int);\n")
        (db / "010_b" / "tables.sql").write_text("CREATE POLICY t_read ON silva.t USING (true);\n")
        (db / "65_stray.sql").write_text("")
        (db / "010_a" / "migrations").mkdir()
        (db / "010_a" / "migrations" / "001_first.sql").write_text("")
        (db / "010_a" / "migrations" / "002_b.sql").write_text("DO $$ BEGIN NULL; END $$;\nCOMMIT;\n")
        (db / "010_a" / "migrations" / "002_c.sql").write_text("CREATE TABLE silva.c (a int);\n")
        (db / "releases").mkdir()
        (db / "releases" / "1.sql").write_text("CREATE OR REPLACE FUNCTION silva.f(x int)\n")
        found = "\n".join(check(db))
        expected = ["65_stray.sql", "share the number 010", "silva.f is defined in 2 files", "creates a table",
                    "creates a policy",
                    "001_first.sql: a migration is named", "002_b.sql: ends or opens a transaction",
                    "002_b.sql, 002_c.sql share the version 2"]
        missing = [e for e in expected if e not in found]
        return [f"the layout check misses: {m}" for m in missing]


def main() -> int:
    db = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "db"
    problems = self_test() + check(db)
    for p in problems:
        print(f"db layout: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
