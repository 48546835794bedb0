halvo_fuzz_target(markup_zlib LINKS Kelm_SDK ZLIB::ZLIB)
