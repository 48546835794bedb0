halvo_fuzz_target(markup_binary LINKS Kelm_SDK)
