"""Prints the folder under the prefix (argument 1) where this interpreter
looks for packages: its site or user site folder there (for /usr not the
one of /usr/local), else the usual lib/pythonX.Y/site-packages, which then
needs PYTHONPATH."""

import os
import site
import sys

prefix = os.path.realpath(os.path.expanduser(sys.argv[1]))
found = []
for folder in site.getsitepackages() + [site.getusersitepackages()]:
    relative = os.path.relpath(os.path.realpath(folder), prefix)
    if not relative.startswith(os.pardir):
        found.append((relative.count(os.sep), folder))
if found:
    print(min(found, key=lambda f: f[0])[1])
else:
    print(os.path.join(prefix, "lib", "python%d.%d" % sys.version_info[:2], "site-packages"))
