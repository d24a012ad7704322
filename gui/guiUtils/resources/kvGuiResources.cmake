# The GUI's compiled-in resources, all made from the sources in this folder
# at build time:
#   - style sheets: styles/designSheet.qss.in filled with each design's colours
#     (":/styles/dark.qss", ":/styles/light.qss");
#   - the style sheets' images: styleImages/*.svg.in filled with each design's
#     colours (":/dark/*.svg", ":/light/*.svg");
#   - menu icons: menuIcons/*.svg.in filled with each design's icon colours and
#     rendered to 18 x 18 PNG (":/menuIcons/dark_18_*.png", "light_18_"), the
#     shared ones from menuIcons/shared/ (":/menuIcons/all_18_*.png");
#   - notification icons (":/images/nicons/*.png") and widget images
#     (":/images/*.png") rendered from nicons/ and images/;
#   - the forecast window's class pictures (":/weatherIcons/forecast/*.jpg")
#     and the weather service's day icons (":/weatherIcons/owIcons/*.png"),
#     rendered from weather/;
#   - the aerological diagram's moist adiabats (":/adp/moistAdiabats.txt"),
#     written by tools/moistAdiabatsBuilder;
#   - pages copied as they are (":/styles/versions_*.html", the About page);
#   - translations: gui/guiUtils/translations/*.ts compiled with lrelease
#     (":/translates/*.qm"); the target `lupdate` refreshes the .ts files
#     from the whole program's sources, keeping the translations of texts
#     only the running program holds (keepRuntimeTexts.cmake).
# Rendering is done by tools/svgRender (QtSvg). Included by the folder whose
# library holds the resources: kv_gui_resources(<target>) adds them to it.

include(kvTranslationSources)

set(KV_RES_SRC ${CMAKE_CURRENT_LIST_DIR})
# The including folder (the GUI utilities) keeps the translation sources.
set(KV_TRANSLATIONS_SRC ${CMAKE_CURRENT_SOURCE_DIR}/translations)

# Design colours of the style sheets and their images.
set(KV_SHEET_COLORS_dark
  "FG=#eff0f1" "BG=#31363b" "BASE=#232629" "ALT=#2a2e32" "SEL=#3daee9" "SELFG=#eff0f1"
  "SELDARK=#2a8ec4" "BORDER=#76797c" "DIS=#7f8386" "DISBORDER=#4d5257" "BTN1=#3b4045" "BTN2=#31363b"
  "MAPBG=#8631363b" "MAPFG=#eff0f1" "TIPFG=#eff0f1" "TIPBG=#31363b" "HEADER=#3a3f44" "TAB=#2a2e32"
  "ACCENT=#3daee9" "MENUBG=#2c3035" "HOVERBG=#2f4352" "HANDLE=#5d6166" "PRESSED=#2b5f7d"
  "HOVERBORDER=#3daee9" "GRID=#3f4449")
set(KV_SHEET_COLORS_light
  "FG=#31363b" "BG=#eff0f1" "BASE=#fcfcfc" "ALT=#f4f5f6" "SEL=#33a4df" "SELFG=#fcfcfc"
  "SELDARK=#2a8bc2" "BORDER=#bab9b8" "DIS=#a0a3a6" "DISBORDER=#d4d5d6" "BTN1=#fbfbfb" "BTN2=#e5e7e9"
  "MAPBG=#86eff0f1" "MAPFG=#31363b" "TIPFG=#eff0f1" "TIPBG=#31363b" "HEADER=#e3e5e7" "TAB=#dfe1e3"
  "ACCENT=#33a4df" "MENUBG=#fcfcfc" "HOVERBG=#d6ebf7" "HANDLE=#bab9b8" "PRESSED=#bfe0f2"
  "HOVERBORDER=#33a4df" "GRID=#d9dadb")
# Icon colours of the menu icons.
set(KV_ICON_COLORS_dark
  "FG=#dfe1e3" "SOFT=#8d9296" "RED=#ef6070" "GREEN=#4ccb7a" "BLUE=#57b8f0" "YELLOW=#f2c94c")
set(KV_ICON_COLORS_light
  "FG=#31363b" "SOFT=#7b8187" "RED=#c62f3e" "GREEN=#1e8f4a" "BLUE=#1d78c1" "YELLOW=#c99400")

# The style sheets' images: output name, template, then the roles of its
# placeholders (BOX outline, MARK mark, ROT rotation in degrees).
set(KV_STYLE_IMAGES
  "checkbox_unchecked|checkbox|BOX=BORDER"
  "checkbox_unchecked_focus|checkbox|BOX=SEL"
  "checkbox_unchecked_disabled|checkbox|BOX=DISBORDER"
  "checkbox_checked|checkbox_checked|BOX=BORDER|MARK=SEL"
  "checkbox_checked_focus|checkbox_checked|BOX=SEL|MARK=SEL"
  "checkbox_checked_disabled|checkbox_checked|BOX=DISBORDER|MARK=DIS"
  "checkbox_indeterminate|checkbox_indeterminate|BOX=BORDER|MARK=SEL"
  "checkbox_indeterminate_focus|checkbox_indeterminate|BOX=SEL|MARK=SEL"
  "checkbox_indeterminate_disabled|checkbox_indeterminate|BOX=DISBORDER|MARK=DIS"
  "radio_unchecked|radio|BOX=BORDER"
  "radio_unchecked_focus|radio|BOX=SEL"
  "radio_unchecked_disabled|radio|BOX=DISBORDER"
  "radio_checked|radio_checked|BOX=BORDER|MARK=SEL"
  "radio_checked_focus|radio_checked|BOX=SEL|MARK=SEL"
  "radio_checked_disabled|radio_checked|BOX=DISBORDER|MARK=DIS"
  "down_arrow|arrow|MARK=FG|ROT=0"
  "down_arrow_focus|arrow|MARK=SEL|ROT=0"
  "down_arrow_disabled|arrow|MARK=DIS|ROT=0"
  "up_arrow|arrow|MARK=FG|ROT=180"
  "up_arrow_focus|arrow|MARK=SEL|ROT=180"
  "up_arrow_disabled|arrow|MARK=DIS|ROT=180"
  "left_arrow|arrow|MARK=FG|ROT=90"
  "left_arrow_focus|arrow|MARK=SEL|ROT=90"
  "left_arrow_disabled|arrow|MARK=DIS|ROT=90"
  "right_arrow|arrow|MARK=FG|ROT=270"
  "right_arrow_focus|arrow|MARK=SEL|ROT=270"
  "right_arrow_disabled|arrow|MARK=DIS|ROT=270"
  "branch_closed|arrow|MARK=FG|ROT=270"
  "branch_open|arrow|MARK=FG|ROT=0"
  "branch_vline|branch_vline|BOX=BORDER"
  "branch_more|branch_more|BOX=BORDER"
  "branch_end|branch_end|BOX=BORDER"
  "close|close|MARK=FG"
  "undock|undock|MARK=FG"
  "sizegrip|sizegrip|BOX=BORDER"
  "hmovetoolbar|movetoolbar|BOX=BORDER|ROT=0"
  "vmovetoolbar|movetoolbar|BOX=BORDER|ROT=90"
  "hsepartoolbar|separtoolbar|BOX=BORDER|ROT=0"
  "vsepartoolbar|separtoolbar|BOX=BORDER|ROT=90")

# Menu icons with a light and a dark form (the design's numbers are in
# gui/guiUtils/designs.cpp), and images rendered as they are: resource
# alias, source, width, height.
set(KV_MENU_ICONS
  minimize exit log monitor simulate report export export_txt export_bin lock delete add edit info
  brush list fullscreen import floppy open fntplus fntminus copy paste check run pause stop step lib
  codeexamples help)
set(KV_PLAIN_IMAGES
  "menuIcons/all_18_internal.png|menuIcons/shared/internal.svg|18|18"
  "menuIcons/all_18_info.png|menuIcons/shared/info.svg|18|18"
  "menuIcons/all_18_warn.png|menuIcons/shared/warn.svg|18|18"
  "menuIcons/all_18_err.png|menuIcons/shared/err.svg|18|18"
  "images/nicons/info.png|nicons/info.svg|64|64"
  "images/nicons/warning.png|nicons/warning.svg|64|64"
  "images/nicons/error.png|nicons/error.svg|64|64"
  "images/nicons/archive.png|nicons/archive.svg|64|64"
  "images/nicons/mail.png|nicons/mail.svg|64|64"
  "images/nicons/tuner.png|nicons/tuner.svg|64|64"
  "images/nicons/report.png|nicons/report.svg|64|64"
  "images/logobig.png|images/logobig.svg|256|256"
  "images/tunerRotBack.png|images/tunerRotBack.svg|128|128"
  "images/tunerRotMark.png|images/tunerRotMark.svg|128|128"
  "images/agc.png|images/agc.svg|48|96"
  "images/numericGreen.png|images/numericGreen.svg|23|320"
  "images/flatArrow.png|images/flatArrow.svg|23|18"
  "images/pointGreen.png|images/pointGreen.svg|5|5"
  "images/open256.png|images/open256.svg|64|64"
  "images/save256.ico|images/save256.svg|64|64"
  "images/archive.png|images/archive.svg|64|64"
  "images/fwd128.png|images/fwd128.svg|64|64"
  "images/back128.png|images/back128.svg|64|64"
  "images/info256.png|images/info256.svg|64|64"
  "images/edit256.png|images/edit256.svg|64|64"
  "images/operations.png|images/operations.svg|64|64"
  "images/clear.png|images/clear.svg|64|64"
  "images/search256.png|images/search256.svg|64|64"
  "images/home.png|images/home.svg|64|64"
  "images/Map-Marker-Blue-small.png|images/mapMarkerBlue.svg|64|64"
  "images/add256.png|images/add256.svg|64|64"
  "images/remove128.png|images/remove128.svg|64|64"
  "images/up256.ico|images/up256.svg|64|64"
  "images/down256.png|images/down256.svg|64|64"
  "images/stroke5x5red.png|images/stroke5x5red.svg|5|5"
  "images/stroke5x5blue.png|images/stroke5x5blue.svg|5|5"
  "images/stroke5x5tropopa.png|images/stroke5x5tropopa.svg|5|5"
  "images/bat.png|images/bat.svg|64|64"
  "images/comport.png|images/comport.svg|64|64"
  "images/fan.png|images/fan.svg|64|64"
  "images/telemetry.png|images/telemetry.svg|64|64"
  "images/update.png|images/update.svg|64|64"
  "weatherIcons/forecast/wcClearSkyD.jpg|weather/wcClearSkyD.svg|800|400"
  "weatherIcons/forecast/wcClearSkyN.jpg|weather/wcClearSkyN.svg|800|400"
  "weatherIcons/forecast/wcFewCloudsD.jpg|weather/wcFewCloudsD.svg|800|400"
  "weatherIcons/forecast/wcFewCloudsN.jpg|weather/wcFewCloudsN.svg|800|400"
  "weatherIcons/forecast/wcMoreCloudsD.jpg|weather/wcMoreCloudsD.svg|800|400"
  "weatherIcons/forecast/wcMoreCloudsN.jpg|weather/wcMoreCloudsN.svg|800|400"
  "weatherIcons/forecast/wcFogOrMistD.jpg|weather/wcFogOrMistD.svg|800|400"
  "weatherIcons/forecast/wcFogOrMistN.jpg|weather/wcFogOrMistN.svg|800|400"
  "weatherIcons/forecast/wcRainD.jpg|weather/wcRainD.svg|800|400"
  "weatherIcons/forecast/wcRainN.jpg|weather/wcRainN.svg|800|400"
  "weatherIcons/forecast/wcSnowD.jpg|weather/wcSnowD.svg|800|400"
  "weatherIcons/forecast/wcSnowN.jpg|weather/wcSnowN.svg|800|400"
  "weatherIcons/forecast/wcThunderstormD.jpg|weather/wcThunderstormD.svg|800|400"
  "weatherIcons/forecast/wcThunderstormN.jpg|weather/wcThunderstormN.svg|800|400"
  "weatherIcons/owIcons/01d.png|weather/icon_clearDay.svg|100|100"
  "weatherIcons/owIcons/01n.png|weather/icon_clearNight.svg|100|100"
  "weatherIcons/owIcons/02d.png|weather/icon_fewDay.svg|100|100"
  "weatherIcons/owIcons/02n.png|weather/icon_fewNight.svg|100|100"
  "weatherIcons/owIcons/03d.png|weather/icon_scattered.svg|100|100"
  "weatherIcons/owIcons/03n.png|weather/icon_scattered.svg|100|100"
  "weatherIcons/owIcons/04d.png|weather/icon_broken.svg|100|100"
  "weatherIcons/owIcons/04n.png|weather/icon_broken.svg|100|100"
  "weatherIcons/owIcons/09d.png|weather/icon_shower.svg|100|100"
  "weatherIcons/owIcons/09n.png|weather/icon_shower.svg|100|100"
  "weatherIcons/owIcons/10d.png|weather/icon_rainDay.svg|100|100"
  "weatherIcons/owIcons/10n.png|weather/icon_rainNight.svg|100|100"
  "weatherIcons/owIcons/11d.png|weather/icon_storm.svg|100|100"
  "weatherIcons/owIcons/11n.png|weather/icon_storm.svg|100|100"
  "weatherIcons/owIcons/13d.png|weather/icon_snow.svg|100|100"
  "weatherIcons/owIcons/13n.png|weather/icon_snow.svg|100|100"
  "weatherIcons/owIcons/50d.png|weather/icon_mist.svg|100|100"
  "weatherIcons/owIcons/50n.png|weather/icon_mist.svg|100|100"
  "images/paired512.png|images/paired512.svg|64|64"
  "images/unpaired512.png|images/unpaired512.svg|64|64")
# Files taken as they are: resource alias, source.
set(KV_PLAIN_FILES
  "styles/versions_en.html|styles/versions_en.html"
  "styles/versions_ru.html|styles/versions_ru.html"
  "luaHelp.txt|luaHelp.txt"
  "luaExamples/1.lua|luaExamples/1.lua"
  "luaExamples/2.lua|luaExamples/2.lua")

# Sets NAME to value for every "NAME=value" of the list (in the caller's scope).
macro(kv_set_colors pairs)
  foreach(pair ${pairs})
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} name)
    math(EXPR valueStart "${eq} + 1")
    string(SUBSTRING "${pair}" ${valueStart} -1 value)
    set(${name} "${value}")
  endforeach()
endmacro()

function(kv_gui_resources target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(entries)       # "alias|file" of the resource file
  set(renderArgs)    # svgRender arguments
  set(rendered)      # rendered PNG files
  set(renderSources) # their SVG sources

  foreach(THEME dark light)
    kv_set_colors("${KV_SHEET_COLORS_${THEME}}")
    configure_file(${KV_RES_SRC}/styles/designSheet.qss.in ${out}/styles/${THEME}.qss @ONLY)
    list(APPEND entries "styles/${THEME}.qss|${out}/styles/${THEME}.qss")
    foreach(image ${KV_STYLE_IMAGES})
      string(REPLACE "|" ";" parts "${image}")
      list(POP_FRONT parts name template)
      set(BOX "") # roles the image does not use stay empty
      set(MARK "")
      set(ROT 0)
      foreach(role ${parts})
        string(REPLACE "=" ";" roleParts "${role}")
        list(GET roleParts 0 roleName)
        list(GET roleParts 1 roleValue)
        if(roleName STREQUAL "ROT")
          set(ROT ${roleValue})
        else()
          set(${roleName} "${${roleValue}}")
        endif()
      endforeach()
      configure_file(${KV_RES_SRC}/styleImages/${template}.svg.in ${out}/${THEME}/${name}.svg @ONLY)
      list(APPEND entries "${THEME}/${name}.svg|${out}/${THEME}/${name}.svg")
    endforeach()

    kv_set_colors("${KV_ICON_COLORS_${THEME}}")
    foreach(icon ${KV_MENU_ICONS})
      set(svg ${out}/iconSources/${THEME}_${icon}.svg)
      set(png ${out}/menuIcons/${THEME}_18_${icon}.png)
      configure_file(${KV_RES_SRC}/menuIcons/${icon}.svg.in ${svg} @ONLY)
      list(APPEND renderArgs ${png} ${svg} 18 18)
      list(APPEND rendered ${png})
      list(APPEND renderSources ${svg})
      list(APPEND entries "menuIcons/${THEME}_18_${icon}.png|${png}")
    endforeach()
  endforeach()

  foreach(image ${KV_PLAIN_IMAGES})
    string(REPLACE "|" ";" parts "${image}")
    list(GET parts 0 alias)
    list(GET parts 1 source)
    list(GET parts 2 width)
    list(GET parts 3 height)
    list(APPEND renderArgs ${out}/${alias} ${KV_RES_SRC}/${source} ${width} ${height})
    list(APPEND rendered ${out}/${alias})
    list(APPEND renderSources ${KV_RES_SRC}/${source})
    list(APPEND entries "${alias}|${out}/${alias}")
  endforeach()

  foreach(plain ${KV_PLAIN_FILES})
    string(REPLACE "|" ";" parts "${plain}")
    list(GET parts 0 alias)
    list(GET parts 1 source)
    list(APPEND entries "${alias}|${KV_RES_SRC}/${source}")
  endforeach()

  foreach(png ${rendered})
    get_filename_component(folder ${png} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
  endforeach()
  # The tool may be built with the sanitizers; leaks of the toolkit at its
  # exit must not fail the build.
  add_custom_command(OUTPUT ${rendered}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:svgRender> ${renderArgs}
    DEPENDS svgRender ${renderSources}
    COMMENT "Rendering the GUI's icons and images"
    VERBATIM)

  # The moist adiabats, computed by their tool.
  set(adiabats ${out}/adp/moistAdiabats.txt)
  file(MAKE_DIRECTORY ${out}/adp)
  add_custom_command(OUTPUT ${adiabats}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:moistAdiabatsBuilder> ${adiabats}
    DEPENDS moistAdiabatsBuilder
    COMMENT "Computing the aerological diagram's moist adiabats"
    VERBATIM)
  list(APPEND entries "adp/moistAdiabats.txt|${adiabats}")

  # Translations: lrelease at build time; `lupdate` refreshes the sources.
  file(GLOB tsFiles CONFIGURE_DEPENDS ${KV_TRANSLATIONS_SRC}/*.ts)
  set_source_files_properties(${tsFiles} PROPERTIES OUTPUT_LOCATION ${out}/translates)
  qt5_add_translation(qmFiles ${tsFiles})
  foreach(qm ${qmFiles})
    get_filename_component(qmName ${qm} NAME)
    list(APPEND entries "translates/${qmName}|${qm}")
  endforeach()
  # lupdate reads the whole program, the core's marks too, as the translation
  # check does; contexts keep their order so a refresh changes only what it must.
  set(keepSteps)
  foreach(ts ${tsFiles})
    list(APPEND keepSteps COMMAND ${CMAKE_COMMAND} -DTS_FILE=${ts} -P ${KV_RES_SRC}/keepRuntimeTexts.cmake)
  endforeach()
  add_custom_target(lupdate
    COMMAND Qt5::lupdate -silent -no-sort -locations none -tr-function-alias ${KV_LUPDATE_MARKS}
            ${KV_LUPDATE_FOLDERS} -ts ${tsFiles}
    ${keepSteps}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Refreshing the translation sources"
    VERBATIM)

  set(body "")
  set(files)
  foreach(entry ${entries})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 alias)
    list(GET parts 1 file)
    string(APPEND body "    <file alias=\"${alias}\">${file}</file>\n")
    list(APPEND files ${file})
  endforeach()
  set(qrc ${out}/kvgui.qrc)
  file(CONFIGURE OUTPUT ${qrc}
    CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${body}  </qresource>\n</RCC>\n" @ONLY)
  set(qrcSource ${CMAKE_CURRENT_BINARY_DIR}/qrc_kvgui.cpp)
  add_custom_command(OUTPUT ${qrcSource}
    COMMAND Qt5::rcc --name kvgui --output ${qrcSource} ${qrc}
    DEPENDS ${qrc} ${files}
    COMMENT "Compiling the GUI's resources"
    VERBATIM)
  target_sources(${target} PRIVATE ${qrcSource})
endfunction()
