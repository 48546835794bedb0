halvo_fuzz_target(markup_text LINKS Kelm_SDK)
