// Runs inside the game's module before it starts: the preferences folder kept in the browser's
// storage (IndexedDB), and the first tap, click or key, which may start sound.

(function () {
  // SDL keeps its preferences folder under /libsdl: the store's file lives in the browser's
  // IndexedDB, read before the game starts and written back after every save.
  var folder = '/libsdl';
  var storage = { usable: false, syncing: false, again: false, refused: false };

  function refuse(why) {
    storage.usable = false;
    if (!storage.refused) {
      storage.refused = true;
      console.warn('Memory: the browser keeps no storage for this page (' + why +
                   '); scores are kept for this visit only');
    }
  }

  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdir(folder);
    try {
      if (typeof indexedDB === 'undefined' || indexedDB === null) {
        throw new Error('no IndexedDB');
      }
      FS.mount(IDBFS, {}, folder);
    } catch (e) {
      refuse(e.message || String(e));
      return;
    }
    addRunDependency('memory-game-storage');
    FS.syncfs(true, function (error) {
      if (error) {
        refuse(error.message || String(error));
      } else {
        storage.usable = true;
      }
      removeRunDependency('memory-game-storage');
    });
  });

  // One write at a time: a save during a write is carried by one more write after it.
  Module['memoryGameSaveStorage'] = function () {
    if (!storage.usable) {
      return;
    }
    if (storage.syncing) {
      storage.again = true;
      return;
    }
    storage.syncing = true;
    FS.syncfs(false, function (error) {
      storage.syncing = false;
      if (error) {
        refuse(error.message || String(error));
        return;
      }
      if (Module['onMemoryGameSaved']) {
        Module['onMemoryGameSaved']();
      }
      if (storage.again) {
        storage.again = false;
        Module['memoryGameSaveStorage']();
      }
    });
  };

  // Browsers let a page start sound only from a user's gesture: the first one opens the device.
  var gestures = ['mousedown', 'touchend', 'keydown'];
  function firstGesture() {
    if (!runtimeInitialized) {
      return;
    }
    gestures.forEach(function (type) {
      window.removeEventListener(type, firstGesture, true);
    });
    Module['_memory_game_open_audio']();
  }
  gestures.forEach(function (type) {
    window.addEventListener(type, firstGesture, true);
  });
})();
