// The reversal puzzle: one play, from the shuffle to the win cut scene.
#pragma once
