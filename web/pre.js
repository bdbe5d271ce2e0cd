// Runs inside the game's module before it starts: the preferences folder kept in the browser's
// storage (IndexedDB), and the first tap, click or key, which may start sound.

(function () {
  // SDL keeps its preferences folder under /libsdl: the store's file lives in the browser's
  // IndexedDB, read before the game starts and written back after every save.
  var folder = '/libsdl';
  var storage = {
    usable: false, syncing: false, again: false, refused: false, pulling: false, pullAgain: false,
  };
  // Two tabs of the game share one store: a tab that wrote it tells the others, which read it
  // again before they save next, so that no tab writes its older copy over what another saved.
  var channel = typeof BroadcastChannel === 'function' ?
    new BroadcastChannel('memory-game-storage') : null;

  // What a refusal is called on the console: the browser's own name for it where it gives one
  // (SecurityError, QuotaExceededError), never the text of a fault inside the storage code.
  function reason(doing, error) {
    var name = error && typeof error.name === 'string' ? error.name : '';
    return /^[A-Z][A-Za-z]*Error$/.test(name) && !/^(Type|Reference|Range|Syntax)?Error$/.test(name) ?
      doing + ': ' + name : doing;
  }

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
        refuse('it has no IndexedDB');
        return;
      }
      FS.mount(IDBFS, {}, folder);
    } catch (e) {
      refuse(reason('IndexedDB could not be opened', e));
      return;
    }
    addRunDependency('memory-game-storage');
    FS.syncfs(true, function (error) {
      if (error) {
        refuse(reason('IndexedDB could not be read', error));
      } else {
        storage.usable = true;
      }
      removeRunDependency('memory-game-storage');
    });
  });

  // Reads the store that another tab wrote: the game's connection to the file closes first (the
  // next use opens the new file), and a read waits for this tab's own write to end.
  function pull() {
    if (!storage.usable) {
      return;
    }
    if (storage.syncing || storage.pulling) {
      storage.pullAgain = true;
      return;
    }
    storage.pulling = true;
    Module['_memory_game_close_store']();
    FS.syncfs(true, function (error) {
      storage.pulling = false;
      if (error) {
        refuse(reason('IndexedDB could not be read', error));
        return;
      }
      if (Module['onMemoryGamePulled']) {
        Module['onMemoryGamePulled']();
      }
      if (storage.pullAgain) {
        storage.pullAgain = false;
        pull();
      } else if (storage.again) {
        storage.again = false;
        Module['memoryGameSaveStorage']();
      }
    });
  }
  if (channel) {
    channel.onmessage = pull;
  }

  // One write at a time: a save during a write is carried by one more write after it.
  Module['memoryGameSaveStorage'] = function () {
    if (!storage.usable) {
      return;
    }
    if (storage.syncing || storage.pulling) {
      storage.again = true;
      return;
    }
    storage.syncing = true;
    FS.syncfs(false, function (error) {
      storage.syncing = false;
      if (error) {
        refuse(reason('IndexedDB could not be written', error));
        return;
      }
      if (channel) {
        channel.postMessage('saved');
      }
      if (Module['onMemoryGameSaved']) {
        Module['onMemoryGameSaved']();
      }
      if (storage.again) {
        storage.again = false;
        Module['memoryGameSaveStorage']();
      } else if (storage.pullAgain) {
        storage.pullAgain = false;
        pull();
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
