# SPDX-License-Identifier: MIT
"""Where the Python package goes under an install prefix, as this interpreter sees it: the
folder of its own search path that lies under lib/ of the prefix (Debian's python3:
/usr/lib/python3/dist-packages for /usr, /usr/local/lib/python3.X/dist-packages for
/usr/local), else the standard layout under the prefix, which PYTHONPATH must then name.

    python3 cmake/python_site.py PREFIX      prints the folder and whether it is searched
"""
import os
import site
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
searched = [os.path.normpath(p) for p in site.getsitepackages() + sys.path if p]
for path in searched:
    relative = os.path.relpath(path, prefix)
    if relative.startswith("lib" + os.sep) and os.path.basename(path) in ("dist-packages",
                                                                           "site-packages"):
        print(path + "\nsearched")
        break
else:
    print(sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
          + "\nnot searched")
