// Prints the player's current playlist and track (name, album, artist), or
// says that nothing is playing.
//
// Run: ./run.sh --headless --script examples/now-playing.js

function orUnknown(text) { return text === "" ? "(unknown)" : text; }

var track = app.velmarMelodexCurrentTrack(); // [name, album, artist], [] when there is none
if (track.length === 0) {
    $.writeln("Nothing is playing.");
} else {
    $.writeln("Playlist: " + app.velmarMelodexCurrentPlaylist());
    $.writeln("Track:    " + track[0]);
    $.writeln("Album:    " + orUnknown(track[1]));
    $.writeln("Artist:   " + orUnknown(track[2]));
}
