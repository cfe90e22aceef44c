# cmake -DCHECK=<CheckLayering.cmake> -DCORE=<src/core> -DWORK=<scratch folder> -P CheckLayering_test.cmake
# The layering check on one-file trees that keep or break the rule, and on
# the core itself.

# Runs the check over root; outcome is "passes" or "fails" (naming the file).
function(expect root outcome what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(outcome STREQUAL "passes" AND NOT rc EQUAL 0)
    message(SEND_ERROR "${what}: refused\n${err}")
  elseif(outcome STREQUAL "fails" AND (rc EQUAL 0 OR NOT err MATCHES "${what}"))
    message(SEND_ERROR "${what}: not refused by name\n${err}")
  endif()
endfunction()

# A tree with one file at path holding one include line.
function(expect_file path line outcome)
  string(MAKE_C_IDENTIFIER "${path}" name)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${path} "#include ${line}\n")
  expect(${root} ${outcome} ${path})
endfunction()

expect_file(dsp/Fft.cpp [["core/dsp/Windows.h"]] passes)
expect_file(dsp/Resampler.cpp [["core/signal/Wav.h"]] fails)
expect_file(signal/Wav.cpp [["core/dsp/Resampler.h"]] passes)
expect_file(signal/Notify.cpp [["core/framework/Progress.h"]] fails)
expect_file(framework/Progress.h [["core/signal/Wav.h"]] passes)
expect_file(measures/Snr.cpp [["core/framework/Progress.h"]] passes)
expect_file(measures/Peaq.cpp [["core/render/GraphScale.h"]] fails)
expect_file(render/Spectrogram.cpp [["core/modules/tools/gain/Gain.h"]] fails)
expect_file(modules/tools/gain/Gain.cpp [["core/measures/QualityMeasures.h"]] passes)
expect_file(newfolder/Thing.cpp [["core/dsp/Fft.h"]] fails)
expect_file(dsp/Fft.h [[<QString>]] fails)
expect_file(render/SignalLayout.cpp [["gui/views/WavView.h"]] fails)
expect(${CORE} passes "the core")
