// Prints each of the player's playlists with the number of its tracks.
// Tracks whose file is missing are not counted: the plug-in leaves them out.
//
// Run: ./run.sh --headless --script examples/list-playlists.js

var playlists = app.velmarMelodexPlaylists();
for (var i = 0; i < playlists.length; ++i) {
    var count = app.velmarMelodexTracks(playlists[i]).length;
    $.writeln(playlists[i] + ": " + count + (count === 1 ? " track" : " tracks"));
}
