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

# mv_library(<name> <source>...)
# A shared library that exports only its interface: its sources form the object library <name>_objects,
# compiled with hidden visibility, so lib<name>.so exports just what its export macro marks
# (QPS_EXPORT, MV_EXPORT) and nothing else. Test programs and fuzz targets link <name>_objects, reaching
# the library's internal code without compiling it again. Give link requirements to <name>_objects; the
# library passes them on to its users (only a direct link takes the objects themselves).
function(mv_library name)
  add_library(${name}_objects OBJECT ${ARGN})
  set_target_properties(${name}_objects PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(${name} SHARED)
  target_link_libraries(${name} PUBLIC ${name}_objects)
endfunction()
