halvo_fuzz_target(rtf_import LINKS Kelm_SDK)
