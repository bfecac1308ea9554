# mv_sources(<out> <folder>... [EXCLUDE <path-prefix>...])
# Every .cpp and .c below the given folders (relative to the repository root), less the excluded
# paths. A new source file joins its deliverable by being placed in the right folder.
function(mv_sources out)
  cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
  set(files)
  foreach(dir IN LISTS arg_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  foreach(prefix IN LISTS arg_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${prefix}")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Sources compiled on their own in a batched build (MV_UNITY), as regular expressions below the root: they
# give a file-local name (a static or unnamed-namespace function, constant or class) that an earlier source
# of the same batch also gives, or they read ImageMagick's headers, whose ImageInfo and AffineMatrix are
# ours too, or a type of their own header holds a file-local one (gcc warns of that outside the main file).
# A source that joins a batch and clashes with it goes here.
set(mv_unity_apart
  "ImportExport/imagemagick/.*"
  "pssrc/ops/.*" "pssrc/colour/(CRDType1|SpecialSpaces)\\.cpp" "pssrc/screen/HalftoneScreen\\.cpp"
  "pssrc/font/(TrueTypeFont|Type2Charstring)\\.cpp" "pssrc/func/(Calculator|SampledFunction)\\.cpp"
  "pssrc/(host/ShadingScan|image/ImageXObject|pdf/PDFStream|pdf/XRefTable|shading/PatchShade)\\.cpp"
  "pssrc/filter/(DCTFilter|PredictorFilter)\\.cpp" "SharedCodecs/jbig2/RefinementRegion\\.cpp"
  "pssrc/raster/(CompositeRen|FillTraverse|MaskRen|PageBuffer16)\\.cpp" "ImportExport/metafile/WMFPlayer\\.cpp"
  "Graphics/Palette/Paleteer\\.cpp" "Utilities/Files/WholeFiles\\.cpp" "Utilities/Params/ValueText\\.cpp"
  "ImportExport/eps/(PSEncoder|PSFileInfo)\\.cpp" "ImportExport/fpx/WriteFPX\\.cpp" "ImportExport/tiff/TIFFImage\\.cpp"
  "ImportExport/jpeg/(IJLScanFilter|JPEGParser)\\.cpp")
string(REPLACE ";" "|" mv_unity_apart "${mv_unity_apart}")

# mv_library(<name> <source>...)
# A shared library that exports only its interface: its sources form the object library <name>_objects,
# compiled with hidden visibility, so lib<name>.so exports just what its export macro marks
# (QPS_EXPORT, MV_EXPORT) and nothing else. Test programs and fuzz targets link <name>_objects, reaching
# the library's internal code without compiling it again (mv_link_objects). Give link requirements to
# <name>_objects; the library passes them on to its users (only a direct link takes the objects themselves).
function(mv_library name)
  add_library(${name}_objects OBJECT ${ARGN})
  mv_hidden(${name}_objects)
  # The fuzz targets steer by the coverage of the library's code; the test programs linking the same
  # objects need none of their own. In that build (scripts/test.sh's) the standard headers most sources
  # read are compiled once for the library (they were half of a source's build); the other builds read
  # them source by source, so a missing include still shows.
  if(MV_FUZZ)
    target_compile_options(${name}_objects PRIVATE -fsanitize=fuzzer-no-link)
    target_precompile_headers(${name}_objects PRIVATE <algorithm> <array> <atomic> <chrono> <cmath> <cstdint>
      <cstring> <functional> <map> <memory> <mutex> <optional> <span> <sstream> <string> <unordered_map> <vector>)
  endif()
  if(MV_UNITY)
    # Batches of 16 sources in folder order; a source in no batch is compiled on its own.
    set_target_properties(${name}_objects PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set(batched 0)
    foreach(source IN LISTS ARGN)
      if(NOT source MATCHES "^${PROJECT_SOURCE_DIR}/(${mv_unity_apart})$")
        math(EXPR batch "${batched} / 16")
        set_property(SOURCE ${source} PROPERTY UNITY_GROUP ${name}_${batch})
        math(EXPR batched "${batched} + 1")
      endif()
    endforeach()
  endif()
  add_library(${name} SHARED)
  target_link_libraries(${name} PUBLIC ${name}_objects)
  # Start-up: calls between the library's own exported functions bind when it is linked rather than by
  # a symbol search at load, and its relative relocations are kept packed (a fraction of the bytes
  # the loader reads).
  target_link_options(${name} PRIVATE -Wl,-O1 -Wl,-Bsymbolic-functions -Wl,-z,pack-relative-relocs)
endfunction()

# mv_link_objects(<target> <library>)
# Links a program (test, fuzz target, benchmark, tool) with <library>'s objects rather than with
# lib<library>.so, and compiles it with the objects' hidden visibility: the two then agree on every
# class they share, so its vtables and typeinfo bind inside the program (a program compiled with default
# visibility would ask the dynamic loader for typeinfo the objects keep hidden). lib<library>.so is still
# built first, for the programs that load it or read its exports.
function(mv_link_objects target library)
  target_link_libraries(${target} PRIVATE ${library}_objects)
  # The graphics library's objects hand contexts the embedded resource table, which is built apart.
  if(library STREQUAL "Morvellan6")
    target_link_libraries(${target} PRIVATE $<TARGET_NAME_IF_EXISTS:mvpsresources>)
  endif()
  mv_hidden(${target})
  add_dependencies(${target} ${library})
endfunction()

function(mv_hidden target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
