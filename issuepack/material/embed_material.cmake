# Turns the material files of this folder into one C++ source of byte arrays.
# Run at build time: cmake -DMATERIAL_DIR=... -DOUTPUT=... -P embed_material.cmake
# Every file must have its exact size; a wrong one stops the build here with
# its name, and the generated static_asserts check the sizes once more.

set(screen_size 4000)
set(closing_sizes 2482 2317 1902 2409 3403 1674 4277)
set(replacement_size 129045)

function(hex_of file expected out_var)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "material file missing: ${file}")
  endif()
  file(SIZE "${file}" size)
  if(NOT size EQUAL expected)
    message(FATAL_ERROR "material file ${file} is ${size} bytes, it must be ${expected}")
  endif()
  file(READ "${file}" hex HEX)
  # 32 bytes to a line of source.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
  set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

set(out "// Generated from issuepack/material/ by embed_material.cmake; do not edit.\n")
string(APPEND out "#include \"issuepack/material/material.h\"\n\nnamespace issuepack {\n\n")

foreach(kind credits title)
  if(kind STREQUAL "credits")
    set(name CreditsScreens)
  else()
    set(name TitleScreens)
  endif()
  string(APPEND out "const std::array<uint8_t, kIssueCount * kScreenSize> ${name} = {\n")
  foreach(i RANGE 0 6)
    hex_of("${MATERIAL_DIR}/${kind}${i}.bin" ${screen_size} hex)
    string(APPEND out "// ${kind}${i}.bin\n${hex}\n")
  endforeach()
  string(APPEND out "};\n\n")
endforeach()

string(APPEND out "const std::array<uint8_t, ClosingTextsTotal()> ClosingTexts = {\n")
foreach(i RANGE 0 6)
  list(GET closing_sizes ${i} size)
  hex_of("${MATERIAL_DIR}/closing${i}.txt" ${size} hex)
  string(APPEND out "// closing${i}.txt\n${hex}\n")
endforeach()
string(APPEND out "};\n\n")
foreach(i RANGE 0 6)
  list(GET closing_sizes ${i} size)
  string(APPEND out "static_assert(ClosingTextLengths[${i}] == ${size}, \"closing${i}.txt\");\n")
endforeach()

hex_of("${MATERIAL_DIR}/replacement3.pak" ${replacement_size} hex)
string(APPEND out "\nconst std::array<uint8_t, kReplacementTextSize> ReplacementText = {\n${hex}\n};\n")
string(APPEND out "static_assert(kReplacementTextSize == ${replacement_size}, \"replacement3.pak\");\n")
string(APPEND out "\n}  // namespace issuepack\n")

file(WRITE "${OUTPUT}" "${out}")
