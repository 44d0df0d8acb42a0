#!/usr/bin/env bash
# The designer shows what vmftool check says: every definition of the corpus of planted mistakes
# (and random and example definitions) is typed into the designer in Trelvan; for each, the page's
# problems list must hold the same findings as `vmftool check --json` of the text the page checked:
# the same rule ids at the same lines and columns, each with its rule's result code and its words,
# and the same result code for the whole.
#
# Usage: e2e_check.sh TRELVAN VMXMK SOURCE_DIR VMFTOOL CORPUS SCHEMA
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 VMFTOOL=$4 CORPUS=$5 SCHEMA=$6
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
unset VIMOX_SITE_BASE
mkdir -p "$WORK/corpus" "$WORK/checked"
"$CORPUS" "$WORK/corpus" "$SOURCE_DIR/examples" > /dev/null || fail "the corpus was not written"
cat "$WORK/corpus/texts.js" "$HERE/designer_check.js" > "$WORK/script.js"

export TRELVAN_TEST_SCRIPT="$WORK/script.js"
start_trelvan
MAIN=$(wait_window '^幻格制作工具 - 维墨图坊$')
wait_log 'Trelvan: test script (returned|failed)' 240
grep -q '^Trelvan: test script returned: checked ' "$LOG" || fail "the page's script failed"
sed -n 's/.*CONSOLE LOG RESULTS //p' "$LOG" | tail -n1 | base64 -d > "$WORK/results.json"
quit_trelvan "$MAIN"

# Each text the page checked, judged by vmftool check, and the two held together.
python3 - "$WORK" "$VMFTOOL" "$SCHEMA" <<'PY' || fail "the designer and vmftool check disagree"
import json, os, re, subprocess, sys
work, vmftool, schema_js = sys.argv[1:4]
schema = json.loads(re.sub(r'^[^=]*=\s*|;\s*$', '', open(schema_js, encoding='utf-8').read().strip()))
codes = {r['id']: r['result'] for r in schema['rules']}
results = json.load(open(os.path.join(work, 'results.json'), encoding='utf-8'))
planted = 0
failures = []
for r in results:
    with open(os.path.join(work, 'checked', r['name']), 'w', encoding='utf-8') as f:
        f.write(r['text'])
run = subprocess.run([vmftool, 'check', '--json'] + [r['name'] for r in results],
                     cwd=os.path.join(work, 'checked'), capture_output=True, text=True)
if run.returncode not in (0, 1):
    sys.exit('vmftool check failed: ' + run.stderr)
verdicts = {v['file']: v for v in json.loads(run.stdout)['files']}
for r in results:
    verdict = verdicts[r['name']]
    tool = sorted((d['rule'], d['line'], d['column']) for d in verdict['diagnostics'])
    page = sorted((f['rule'], f['line'], f['column']) for f in r['findings'])
    if tool != page or verdict['resultCode'] != r['resultCode']:
        failures.append('%s: vmftool %s (code %d), page %s (code %d)' %
                        (r['name'], tool, verdict['resultCode'], page, r['resultCode']))
    for f in r['findings']:
        if f['code'] != codes[f['rule']] or not f['message']:
            failures.append('%s: %s shown as %r with code %d' % (r['name'], f['rule'], f['message'], f['code']))
    planted += bool(tool)
for line in failures[:20]:
    print(line)
if failures or planted < 20:
    sys.exit('%d disagreements; %d of %d texts with findings' % (len(failures), planted, len(results)))
print('%d texts agree, %d with findings' % (len(results), planted))
PY
echo PASS
