#!/bin/bash
# finish-msi.sh MSI: what wixl cannot write into the package it made from
# notifier.wxs, added with msibuild (msitools). release.sh runs it on every
# package, and so does the installer's scenario on the newer package it makes.
set -euo pipefail
msi=$1
# NOTESDATA, given on msiexec's command line, must reach the elevated part of
# the install; wixl writes this property itself, without it.
msibuild "$msi" -q "UPDATE \`Property\` SET \`Value\` = 'NOTESDATA;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE \`Property\` = 'SecureCustomProperties'"
# Each shortcut comes in two forms: in the data folder that an administrator
# named (NOTESDATA), or with no folder at all, so that each user's notifier
# finds that user's own data folder when it starts. wixl takes no component
# conditions.
# The data folder is remembered only when one was named.
msibuild "$msi" -q "UPDATE \`Component\` SET \`Condition\` = 'NOTESDATAGIVEN' WHERE \`Component\` = 'RememberNotesData'"
for component in StartMenuShortcut StartupShortcut; do
    msibuild "$msi" -q "UPDATE \`Component\` SET \`Condition\` = 'NOTESDATAGIVEN' WHERE \`Component\` = '$component'"
    msibuild "$msi" -q "UPDATE \`Component\` SET \`Condition\` = 'NOT NOTESDATAGIVEN' WHERE \`Component\` = '${component}Own'"
done
