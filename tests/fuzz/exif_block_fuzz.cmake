# The Exif block extraction of PNG, WebP, HEIF, JPEG XL, JPEG and TIFF, with the readers it feeds.
glimmora_fuzz_target(fuzz_exif_block SOURCES exif_block_fuzz.cpp LIBS platform_picture slideshow_core)
target_compile_options(platform_picture PRIVATE -fsanitize=fuzzer-no-link)
