// Runs inside the studios' program before it starts (after web/pre.js): the browser's file
// picker and drops in place of the desktop's dialogs, the picked files kept in the browser's
// storage so that a reload finds every choice again, and saved packages handed over as
// downloads. Nothing a designer picks leaves the page.

(function () {
  // Picked files live here, one folder for each input (its remembered key), in IndexedDB beside
  // the preferences: the path the form remembers is the path a reload finds.
  var picks = '/picks';
  var downloads = '/downloads';

  // Mounted before any preRun step, web/pre.js's read of the browser's storage among them, so
  // that its one read brings back the picks with the preferences.
  Module['preInit'] = [].concat(Module['preInit'] || [], function () {
    FS.mkdir(picks);
    FS.mkdir(downloads);
    try {
      if (typeof indexedDB !== 'undefined' && indexedDB !== null) {
        FS.mount(IDBFS, {}, picks);
      }
    } catch (e) {
      // web/pre.js says once that nothing is kept; the picks then live in memory.
    }
  });

  var status = null;
  function showStatus(text) {
    if (!status) {
      status = document.getElementById('studio-status');
    }
    if (status) {
      status.textContent = text;
      status.style.display = text ? 'block' : 'none';
    }
  }

  function withText(text, use) {
    var size = lengthBytesUTF8(text) + 1;
    var pointer = _malloc(size);
    stringToUTF8(text, pointer, size);
    try {
      return use(pointer);
    } finally {
      _free(pointer);
    }
  }

  function answer(ticket, kind, text) {
    withText(text, function (pointer) {
      Module['_memory_studio_answer'](ticket, kind, pointer);
    });
  }

  function removeTree(path) {
    var node;
    try {
      node = FS.stat(path);
    } catch (e) {
      return;
    }
    if (FS.isDir(node.mode)) {
      FS.readdir(path).forEach(function (name) {
        if (name !== '.' && name !== '..') {
          removeTree(path + '/' + name);
        }
      });
      FS.rmdir(path);
    } else {
      FS.unlink(path);
    }
  }

  // A folder name of the page's own for an input: its key, with anything else made '_'.
  function folderFor(keepAs) {
    return picks + '/' + (keepAs.replace(/[^A-Za-z0-9_-]/g, '_') || 'pick');
  }

  function readBytes(blob) {
    return blob.arrayBuffer().then(function (buffer) {
      return new Uint8Array(buffer);
    });
  }

  // The part of a file the checks need: its start, and the rest only when the picture check will
  // decode it (a picture of the required size whose length suits that size).
  function neededBytes(file, width, height) {
    var headSize = Module['_memory_studio_head_bytes']();
    return readBytes(file.slice(0, headSize)).then(function (head) {
      if (file.size <= head.length) {
        return head;
      }
      var pointer = _malloc(Math.max(head.length, 1));
      HEAPU8.set(head, pointer);
      var whole = Module['_memory_studio_needs_whole'](pointer, head.length, width, height, file.size);
      _free(pointer);
      return whole ? readBytes(file) : head;
    });
  }

  // Writes the picked files into the input's folder (replacing what an earlier pick left) and
  // answers with the file's path, or the folder's.
  function take(ticket, files, asFolder, keepAs, width, height) {
    var folder = folderFor(keepAs);
    removeTree(folder);
    FS.mkdir(folder);
    var written = [];
    var index = 0;
    function next() {
      if (index >= files.length) {
        showStatus('');
        if (Module['memoryGameSaveStorage']) {
          Module['memoryGameSaveStorage']();
        }
        answer(ticket, 0, asFolder ? folder : written[0]);
        return;
      }
      var file = files[index++];
      if (files.length > 1) {
        showStatus('Reading ' + index + ' of ' + files.length + ' files…');
      }
      neededBytes(file, width, height).then(function (bytes) {
        var path = folder + '/' + file.name;
        FS.writeFile(path, bytes);
        written.push(path);
        next();
      }, function (error) {
        showStatus('');
        answer(ticket, 2, "can't read " + file.name + ': ' + (error && error.message || error));
      });
    }
    next();
  }

  // Of a folder's files, those directly in it: the desktop's form does not look into folders
  // inside the one chosen either.
  function topLevel(files) {
    return files.filter(function (file) {
      var relative = file.webkitRelativePath || '';
      return relative.split('/').length <= 2;
    });
  }

  var dropped = null;

  Module['memoryStudioPick'] = function (ticket, folder, multiple, keepAs, width, height) {
    if (dropped) {
      var files = dropped;
      dropped = null;
      take(ticket, files, folder, keepAs, width, height);
      return;
    }
    var input = document.createElement('input');
    input.type = 'file';
    input.style.display = 'none';
    if (folder) {
      input.webkitdirectory = true;
      input.multiple = true;
    } else {
      input.accept = 'image/png,image/jpeg,.png,.jpg,.jpeg';
      input.multiple = !!multiple;
    }
    var settled = false;
    function settle() {
      settled = true;
      input.remove();
    }
    input.addEventListener('change', function () {
      if (settled) {
        return;
      }
      settle();
      var files = Array.prototype.slice.call(input.files || []);
      if (folder) {
        files = topLevel(files);
      }
      if (files.length === 0) {
        answer(ticket, 1, '');
        return;
      }
      take(ticket, files, folder, keepAs, width, height);
    });
    input.addEventListener('cancel', function () {
      if (!settled) {
        settle();
        answer(ticket, 1, '');
      }
    });
    document.body.appendChild(input);
    input.click();
  };

  Module['memoryStudioForget'] = function (keepAs) {
    removeTree(folderFor(keepAs));
    if (Module['memoryGameSaveStorage']) {
      Module['memoryGameSaveStorage']();
    }
  };

  Module['memoryStudioDownload'] = function (path) {
    var bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      console.error('Memory studio: the saved file ' + path + ' is gone');
      return;
    }
    var name = path.substring(path.lastIndexOf('/') + 1);
    var type = /\.png$/i.test(name) ? 'image/png' : 'application/zip';
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: type }));
    link.download = name;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
    try {
      FS.unlink(path);
    } catch (e) {
      // Already handed over.
    }
  };

  // What a drop holds: its files, and the files directly in a dropped folder.
  function droppedFiles(transfer) {
    var items = Array.prototype.slice.call(transfer.items || []);
    var entries = items.map(function (item) {
      return item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    }).filter(Boolean);
    if (entries.length === 0) {
      return Promise.resolve({ files: Array.prototype.slice.call(transfer.files || []), folder: false });
    }
    var folder = entries.length === 1 && entries[0].isDirectory;
    var fileEntries = folder ? null : entries.filter(function (e) { return e.isFile; });
    var listing = folder ? new Promise(function (resolve, reject) {
      var reader = entries[0].createReader();
      var all = [];
      (function more() {
        reader.readEntries(function (batch) {
          if (batch.length === 0) {
            resolve(all.filter(function (e) { return e.isFile; }));
          } else {
            all = all.concat(batch);
            more();
          }
        }, reject);
      })();
    }) : Promise.resolve(fileEntries);
    return listing.then(function (list) {
      return Promise.all(list.map(function (entry) {
        return new Promise(function (resolve, reject) { entry.file(resolve, reject); });
      }));
    }).then(function (files) {
      return { files: files, folder: folder };
    });
  }

  // Ctrl+V (or Cmd+V) is left to the browser, which then hands the page its clipboard's text
  // in a paste event: the program itself cannot read the browser's clipboard.
  window.addEventListener('keydown', function (event) {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.key === 'v' || event.key === 'V')) {
      event.stopImmediatePropagation();
    }
  }, true);
  window.addEventListener('paste', function (event) {
    var text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    event.preventDefault();
    if (text) {
      withText(text, function (pointer) {
        Module['_memory_studio_paste'](pointer);
      });
    }
  });

  window.addEventListener('dragover', function (event) {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    var canvas = Module['canvas'];
    var box = canvas.getBoundingClientRect();
    var x = (event.clientX - box.left) * (canvas.width / Math.max(box.width, 1));
    var y = (event.clientY - box.top) * (canvas.height / Math.max(box.height, 1));
    droppedFiles(event.dataTransfer).then(function (drop) {
      if (drop.files.length === 0) {
        return;
      }
      dropped = drop.files;
      var many = drop.folder || drop.files.length > 1 ? 1 : 0;
      if (!Module['_memory_studio_drop'](x, y, many)) {
        dropped = null;
      }
    }, function (error) {
      console.error('Memory studio: the drop could not be read: ' + (error && error.message || error));
    });
  });
})();
