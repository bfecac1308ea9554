# --- the embedded PostScript resource files ----------------------------------------------------
# The 250 files listed in resources/psce/EmbeddedResources.txt, packed with zlib by mvpackres into one
# generated source. Our own files live in resources/psce; the published CMaps, the fonts and the glyph
# list come from Debian's packages (poppler-data, fonts-dejavu-core, fonts-urw-base35,
# python3-fonttools) and the profiles from the ICC generator. Each step runs again only when its inputs
# change. The table and GetEmbeddedPSResources form the object library mvpsresources, linked into
# libMorvellan6.so (which exports the function) and into the programs that hand the table to contexts.
set(MV_PYTHON /usr/bin/python3)
set(MV_PSCE_FOLDER ${PROJECT_SOURCE_DIR}/resources/psce)
set(MV_CMAP_FOLDER /usr/share/poppler/cMap)
set(MV_PSRES_FOLDER ${PROJECT_BINARY_DIR}/generated/psres)
set(MV_PSRES_LIST ${MV_PSCE_FOLDER}/EmbeddedResources.txt)
set(MV_PSRES_SOURCE ${PROJECT_BINARY_DIR}/generated/EmbeddedPSResources.cpp)

add_executable(mvpackres ${MV_PSCE_FOLDER}/PackResources.cpp)
target_link_libraries(mvpackres PRIVATE PkgConfig::ZLIB)
add_executable(mvmakepsdata ${MV_PSCE_FOLDER}/MakeResourceData.cpp)
mv_link_objects(mvmakepsdata Morvellan6PSCE)

add_custom_command(OUTPUT ${MV_PSRES_FOLDER}/symenc.ps
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MV_PSRES_FOLDER}
  COMMAND mvmakepsdata symenc ${MV_PSRES_FOLDER}/symenc.ps
  DEPENDS mvmakepsdata
  COMMENT "Generating symenc.ps" VERBATIM)
add_custom_command(OUTPUT ${MV_PSRES_FOLDER}/unisym.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MV_PSRES_FOLDER}
  COMMAND ${MV_PYTHON} ${MV_PSCE_FOLDER}/MakeGlyphList.py ${MV_PSRES_FOLDER}/glyphs.txt
  COMMAND mvmakepsdata unisym ${MV_PSRES_FOLDER}/glyphs.txt ${MV_PSRES_FOLDER}/unisym.dat
  DEPENDS mvmakepsdata ${MV_PSCE_FOLDER}/MakeGlyphList.py
  COMMENT "Generating unisym.dat" VERBATIM)
add_custom_command(OUTPUT ${MV_PSRES_FOLDER}/jqxsusy.ttf ${MV_PSRES_FOLDER}/jqxsusy-LICENSE.txt
  COMMAND ${MV_PYTHON} ${MV_PSCE_FOLDER}/MakeSymbolFont.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
          /usr/share/fonts/opentype/urw-base35 /usr/share/doc/fonts-dejavu-core/copyright ${MV_PSRES_FOLDER}
  DEPENDS ${MV_PSCE_FOLDER}/MakeSymbolFont.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  COMMENT "Generating jqxsusy.ttf" VERBATIM)

# Every file the list names is an input of the packing step.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MV_PSRES_LIST})
file(STRINGS ${MV_PSRES_LIST} psres_lines REGEX "^[^#]")
set(psres_inputs)
foreach(line IN LISTS psres_lines)
  string(REGEX REPLACE "^[^\t ]+[\t ]+[^\t ]+[\t ]+" "" source "${line}")
  string(REGEX REPLACE "^src:" "${MV_PSCE_FOLDER}/" source "${source}")
  string(REGEX REPLACE "^poppler:" "${MV_CMAP_FOLDER}/" source "${source}")
  string(REGEX REPLACE "^build:" "${PROJECT_BINARY_DIR}/generated/" source "${source}")
  list(APPEND psres_inputs ${source})
endforeach()
add_custom_command(OUTPUT ${MV_PSRES_SOURCE}
  COMMAND mvpackres ${MV_PSRES_LIST} ${MV_PSCE_FOLDER} ${MV_CMAP_FOLDER} ${PROJECT_BINARY_DIR}/generated ${MV_PSRES_SOURCE}
  DEPENDS mvpackres ${MV_PSRES_LIST} ${psres_inputs}
  COMMENT "Packing the embedded resource files" VERBATIM)

add_library(mvpsresources OBJECT ${MV_PSRES_SOURCE} ${PROJECT_SOURCE_DIR}/Utilities/Settings/EmbeddedPSResources.cpp)
mv_hidden(mvpsresources)
target_link_libraries(Morvellan6 PRIVATE mvpsresources)
