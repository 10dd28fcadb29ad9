# Run after JUCE's binary-data generator: makes its two lookups exact.
#   getNamedResource picks a resource by a 32-bit hash of the name alone, so a name that no resource has
#   but whose hash matches one (easily made) returned that resource. It now answers only for listed names.
#   getNamedResourceOriginalFilename handed a null name to strcmp. It now returns null for it.
# Usage: cmake -DFILE=<generated BinaryData1.cpp> -P BinaryDataLookup.cmake

file(READ "${FILE}" code)

set(hash_lookup "    unsigned int hash = 0;\n")
set(exact_hash_lookup "    if (getNamedResourceOriginalFilename (resourceNameUTF8) == nullptr)\n    {\n        numBytes = 0;\n        return nullptr;\n    }\n\n${hash_lookup}")
set(name_lookup "    for (unsigned int i = 0; i < (sizeof (namedResourceList)")
set(null_safe_name_lookup "    if (resourceNameUTF8 == nullptr)\n        return nullptr;\n\n${name_lookup}")

foreach(part IN ITEMS hash_lookup name_lookup)
    string(FIND "${code}" "${${part}}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${FILE}: the generator's ${part} has changed; review cmake/BinaryDataLookup.cmake")
    endif()
endforeach()

string(REPLACE "${hash_lookup}" "${exact_hash_lookup}" code "${code}")
string(REPLACE "${name_lookup}" "${null_safe_name_lookup}" code "${code}")
file(WRITE "${FILE}" "${code}")
