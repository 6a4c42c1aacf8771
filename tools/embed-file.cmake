# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=Symbol -P embed-file.cmake
# Writes FILE's bytes as a C++ array, `const unsigned char Symbol[]`, and
# its size, `const unsigned long SymbolSize`, for files built into an
# executable.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row)   # CMake's regular expressions have no {16}
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// ${source}, as a C++ array (tools/embed-file.cmake).\n"
  "extern const unsigned char ${NAME}[];\nextern const unsigned long ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n    ${bytes}\n};\nconst unsigned long ${NAME}Size = ${size};\n")
