# The Windows build, cross-compiled with cmake/mingw-w64-x86_64.cmake. The shared layers come
# from their own folders, unchanged; the Windows side of platform/ and the Win32 windows replace
# the Linux adapters and the Qt classes.
set(CMAKE_EXECUTABLE_SUFFIX .exe)

add_subdirectory(platform/win32)
add_subdirectory(mpegaudio)
# The music's reading side from player/'s own sources; Debian has no FFmpeg for mingw, so the
# formats it reads are recognised and fail to open (player/codec_stream_none.cpp).
add_library(sound_reader STATIC player/sound_file.cpp player/tag_readers.cpp player/sound_probe.cpp
  player/stream_reader.cpp player/codec_recognise.cpp player/codec_stream_none.cpp)
target_include_directories(sound_reader PUBLIC ${CMAKE_SOURCE_DIR}/player ${CMAKE_SOURCE_DIR})
target_link_libraries(sound_reader PUBLIC mpegaudio PRIVATE platform_core)
glimmora_warnings(sound_reader)
add_subdirectory(saver/settings)
# The music: player/'s engine over platform/audio's device machinery with waveOut as the sink.
add_library(platform_audio STATIC platform/audio/wave_device.cpp platform/audio/null_backend.cpp
  platform/audio/waveout_backend.cpp)
target_include_directories(platform_audio PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_audio PRIVATE winmm)
glimmora_warnings(platform_audio)
add_library(player STATIC player/wave_output.cpp player/sound_player.cpp player/music_controller.cpp)
target_link_libraries(player PUBLIC sound_reader platform_audio platform_core)
glimmora_warnings(player)
# The show's decisions; slideshow/'s painting half is Qt's and has its Win32 counterpart in saver_win32.
add_library(slideshow_core STATIC slideshow/media_list.cpp slideshow/placement.cpp slideshow/exif_date.cpp
  slideshow/slide_scheduler.cpp slideshow/movie_place.cpp)
target_link_libraries(slideshow_core PUBLIC platform_core)
glimmora_warnings(slideshow_core)
add_subdirectory(settings_app_win32)
add_subdirectory(saver_win32)

add_executable(mpadec tools/mpadec/main.cpp)
target_link_libraries(mpadec PRIVATE sound_reader platform_core)
target_compile_definitions(mpadec PRIVATE GLIMMORA_VERSION="${PROJECT_VERSION}")
glimmora_warnings(mpadec)


# The installer (NSIS), for the current user; scripts/package-windows adds the zip of the same files.
find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(package_dir ${CMAKE_BINARY_DIR}/package)
  set(stage ${package_dir}/Glimmora-${PROJECT_VERSION})
  set(setup_exe ${package_dir}/Glimmora-${PROJECT_VERSION}-setup.exe)
  find_program(MINGW_STRIP x86_64-w64-mingw32-strip)
  add_custom_command(OUTPUT ${setup_exe}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:glimmora> $<TARGET_FILE:tavindo> $<TARGET_FILE:mpadec>
            ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/README.md ${stage}
    COMMAND ${MINGW_STRIP} ${stage}/glimmora.scr ${stage}/tavindo.exe ${stage}/mpadec.exe
    COMMAND ${MAKENSIS} -V2 -DSTAGE=${stage} -DVERSION=${PROJECT_VERSION} -DOUTFILE=${setup_exe}
            ${CMAKE_SOURCE_DIR}/resources/windows/installer.nsi
    DEPENDS glimmora tavindo mpadec ${CMAKE_SOURCE_DIR}/resources/windows/installer.nsi
            ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/README.md
    COMMENT "Packing the installer")
  add_custom_target(installer ALL DEPENDS ${setup_exe})
  set(GLIMMORA_SETUP_EXE ${setup_exe})
endif()

if(GLIMMORA_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
