halvo_fuzz_target(wmf_picture LINKS Platform Qt6::Gui)
