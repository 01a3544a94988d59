// Sets up a mood for focused work: starts the playlist below, turns its
// shuffle on, unmutes at a low volume, and prints what is playing.
//
// Run: ./run.sh --headless --script examples/focus-mood.js

var playlist = "Focus"; // the playlist to play
var volume = 30;        // 0 to 100

var playlists = app.velmarMelodexPlaylists();
if (playlists.indexOf(playlist) < 0)
    throw new Error('there is no playlist "' + playlist + '"; the playlists are: ' + playlists.join(", "));

app.velmarMelodexChangeto(playlist);
app.velmarMelodexSetShuffle(true); // acts on the current playlist: the one just started
app.velmarMelodexSetMute(false);
app.velmarMelodexSetVolume(volume);

var track = app.velmarMelodexCurrentTrack(); // [name, album, artist]
$.writeln('Playing "' + playlist + '", shuffled, at volume ' + volume + ": " + track[0] + " by " + track[2]);
