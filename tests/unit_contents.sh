#!/usr/bin/env bash
# Checks what each of the program's own object files defines and holds:
# - main.cpp makes main visible, print.cpp print, print1.cpp print1, and no unit makes any other
#   symbol visible (a helper function or a greeting text with external linkage shows up here);
# - print.cpp's read-only data hold "Hello World!" and its NUL and nothing else, print1.cpp's
#   "Hello Vorn!" likewise, and main.cpp has none. So the only format that a unit can hand to
#   printf is its own text: a "%s" would have to live in read-only data too;
# - no unit has writable, zero-filled or thread-local data, and every other section is one that
#   we know to hold code or build metadata (unwind tables, notes, debug info, attributes).
#
# Each format is read with its own tools, and each compiler lays the data out its own way:
# - ELF: the text is in .rodata, or in a mergeable .rodata.str1.1, with the padding that the
#   section's alignment adds (s390x and MIPS pad 13 bytes to 16).
# - COFF: the text is in .rdata or an .rdata$suffix section; GCC pads .rdata to 16 bytes and
#   puts its version string in .rdata$zzz, which holds no data of ours and is left out.
# - wasm: linear memory has no read-only part. The object's data segments carry the names of
#   the sections that clang put them in (.rodata.NAME, .data.NAME, .bss.NAME, .tdata.NAME), and
#   the linker lays the memory out by those names, so the check reads the segments' names and
#   bytes from wasm-objdump. A module without threads has no thread-local storage either: clang
#   puts a thread_local in a plain .bss or .data segment, which shows up as writable data.
#   clang names a main without parameters __original_main and adds the alias __main_void beside
#   it: both are main's.
# - i686: GCC's position-independent code gets its own address through __x86.get_pc_thunk.*, a
#   hidden helper in a COMDAT group of each unit. It is the compiler's, not ours.
#
# usage: unit_contents.sh elf|coff NM OBJDUMP OBJECT...
#        unit_contents.sh wasm NM WASM_OBJDUMP OBJECT...
# Each OBJECT is named after its source file: main.cpp.o, print.cpp.obj and so on, and the
# three units must all be there.

. "$(dirname "$0")/lib.sh"

usage="usage: $0 elf|coff|wasm NM OBJDUMP OBJECT..."
[ $# -ge 4 ] || { echo "$usage" >&2; exit 2; }
format=$1 nm=$2 objdump=$3
shift 3
case $format in
elf | coff | wasm) ;;
*) echo "$0: the format is elf, coff or wasm, not '$format'" >&2; exit 2 ;;
esac

# hex TEXT: TEXT's bytes in lower-case hex, without spaces.
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# sections LISTING: 'NAME SIZE' for each section in objdump -h's LISTING. binutils and LLVM
# both start each section's line with its index, name and size.
sections() { awk '$1 ~ /^[0-9]+$/ && NF >= 3 && $3 ~ /^[0-9a-fA-F]+$/ { print $2, $3 }' <<<"$1"; }
# section_bytes OBJECT NAME: the bytes of the section NAME in hex, from objdump -s.
section_bytes() {
  "$objdump" -s -j "$2" "$1" | awk '/^ [0-9a-f]+ / { sub(/^ [0-9a-f]+ /, ""); print substr($0, 1, 35) }' | tr -d ' \n'
}
# segments DETAILS: 'NAME HEXBYTES' for each data segment in wasm-objdump -x's DETAILS.
segments() {
  awk '/^[A-Z][A-Za-z]*\[[0-9]+\]:$/ { in_data = /^Data/; next }
    in_data && /^ - segment\[/ { if (name != "") print name, bytes; name = $3; gsub(/[<>]/, "", name); bytes = "" }
    in_data && /^  - [0-9a-f]+: / { line = substr($0, 14, 39); gsub(/ /, "", line); bytes = bytes line }
    END { if (name != "") print name, bytes }' <<<"$1"
}

# Section names: code, read-only data, and what holds no data of ours.
code='^\.text([.$].*)?$'
case $format in
elf) rodata='^\.rodata(\..*)?$' ;;
coff) rodata='^\.rdata(\$.*)?$' ;;
esac
metadata='^(\.eh_frame|\.[xp]data([.$].*)?|\.comment|\.note(\..*)?|\.debug_.*|\.rela?\..*|\.symtab|\.strtab|\.shstrtab|\.group|\.llvm_addrsig|\.ARM\.(attributes|exidx.*|extab.*)|\.MIPS\.(abiflags|options)|\.reginfo|\.pdr|\.mdebug\..*|\.gnu\.attributes|\.riscv\.attributes|\.rdata\$zzz)$'

# trim HEX: HEX without the zero bytes that pad it after its last NUL, keeping that NUL.
trim() {
  local bytes=$1
  while [ "${bytes%0000}" != "$bytes" ]; do bytes=${bytes%00}; done
  printf '%s' "$bytes"
}

[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
units=()
for object; do
  unit=$(basename "$object")
  unit=${unit%.o}
  unit=${unit%.obj}
  units+=("$unit")
  case $unit in
  main.cpp) function=main shown=main text='' ;;
  print.cpp) function=_Z5printv shown='print (_Z5printv)' text=$print_text ;;
  print1.cpp) function=_Z6print1v shown='print1 (_Z6print1v)' text=$print1_text ;;
  *) echo "$0: $object is not main.cpp's, print.cpp's or print1.cpp's object" >&2; exit 2 ;;
  esac
  visible='^'$function'$'
  [ "$format" != wasm ] || [ "$function" != main ] || visible='^(main|__original_main|__main_void)$'
  [ "$format" != elf ] || visible="($visible|^__x86\\.get_pc_thunk\\.[a-z]+\$)"

  reads symbols "$nm" -P -g --defined-only "$object"
  defined=$(awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' <<<"$symbols")
  matches "$unit defines $shown" "$defined" "^$function\$"
  only "$unit makes nothing visible but $shown" "$defined" "$visible"

  data='' unknown='' readonly=''
  if [ "$format" = wasm ]; then
    reads details "$objdump" -x "$object" || continue
    listing=$(sed -nE 's/^ *([A-Za-z_.]+)\[[0-9]+\]:$/\1 1/p; s/^ *Custom:$/custom 1/p' <<<"$details")
    matches "wasm-objdump lists the sections of $unit" "$listing" '^Code '
    all=$(segments "$details")
    readonly=$(awk '$1 ~ /^\.rodata\./ { printf "%s", $2 }' <<<"$all")
    data=$(awk '$1 !~ /^\.rodata\./ { print $1 }' <<<"$all")
  else
    reads listing "$objdump" -h "$object" || continue
    listing=$(sections "$listing")
    matches "objdump lists the sections of $unit" "$listing" '^\.text'
    while read -r name size; do
      [[ $size =~ ^0+$ ]] && continue
      if [[ $name =~ $code ]] || [[ $name =~ $metadata ]]; then
        continue
      elif [[ $name =~ $rodata ]]; then
        readonly+=$(section_bytes "$object" "$name")
      elif [[ $name =~ ^\.(data|bss|sdata|sbss|tdata|tbss|tls|ldata|lbss)([.$].*)?$ ]]; then
        data+="$name "
      else
        unknown+="$name "
      fi
    done <<<"$listing"
  fi
  nothing "$unit has no writable, zero-filled or thread-local data" "$data"
  [ "$format" = wasm ] ||
    nothing "$unit has no section that holds neither code, read-only data nor metadata" "$unknown"
  if [ -n "$text" ]; then
    equals "$unit's read-only data hold '$text' and its NUL, and nothing else" "$(trim "$readonly")" "$(hex "$text")00"
  else
    nothing "$unit has no read-only data" "$readonly"
  fi
done

# A unit left out of the list would have no case that fails.
equals 'the objects read are those of main.cpp, print.cpp and print1.cpp, one each' \
  "$(printf '%s\n' "${units[@]}" | LC_ALL=C sort)" "$(printf '%s\n' main.cpp print.cpp print1.cpp)"

finish
