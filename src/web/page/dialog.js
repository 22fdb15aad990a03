// The Selector dialog as a page. The server holds the plan, checks every entry and writes the
// answer; the page shows the dialog, keeps the list's selection and sends what the user did.
// Every address is relative, so that a proxy may serve the page under a path of its own.
'use strict';

(function () {
  const state = JSON.parse(document.getElementById('state').textContent);
  const T = state.texts;
  const root = document.getElementById('dialog');
  document.documentElement.lang = state.lang;
  document.title = T.caption;

  let ended = false;
  let boxOpen = false;
  // Requests that change the dialog go one after another, in the order of the user's acts.
  // The page counts them in data-busy, which tests wait on.
  let queue = Promise.resolve();
  let busy = 0;
  function enqueue(task) {
    document.documentElement.dataset.busy = String(++busy);
    queue = queue.then(task).catch(function () {}).then(function () {
      document.documentElement.dataset.busy = String(--busy);
    });
    return queue;
  }

  function post(name, body) {
    return fetch(name, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      cache: 'no-store',
      credentials: 'same-origin',
    }).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    });
  }

  function el(tag, className, parent) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (parent) parent.appendChild(node);
    return node;
  }

  // Shows a text with "&" marking the next character as the accelerator ("&&" is one "&");
  // returns that character in lower case, or ''.
  function setMnemonicText(node, text) {
    node.textContent = '';
    let key = '';
    let run = '';
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (c === '&' && i + 1 < text.length) {
        const next = text[++i];
        if (next === '&') {
          run += '&';
          continue;
        }
        node.appendChild(document.createTextNode(run));
        run = '';
        el('u', '', node).textContent = next;
        if (!key) key = next.toLowerCase();
        continue;
      }
      run += c;
    }
    node.appendChild(document.createTextNode(run));
    return key;
  }
  function plainText(text) {
    return text.replace(/&(.)/g, '$1');
  }

  // The error box: a caption, the message and OK; the keyboard goes back afterwards.
  function showBox(message, after) {
    if (!message) {
      if (after) after();
      return;
    }
    boxOpen = true;
    const backdrop = el('div', 'backdrop', document.body);
    const box = el('div', 'box', backdrop);
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    el('div', 'caption', box).textContent = state.boxCaption;
    const line = el('div', 'message', box);
    el('div', 'icon', line).textContent = '\u00d7';
    const text = el('div', 'text', line);
    text.textContent = message;
    text.id = 'qn_box_text';
    box.setAttribute('aria-describedby', text.id);
    const buttons = el('div', 'buttons', box);
    const ok = el('button', '', buttons);
    ok.type = 'button';
    ok.id = 'qn_box_ok';
    ok.textContent = T.boxOk;
    function close() {
      backdrop.remove();
      boxOpen = false;
      if (after) after();
    }
    ok.addEventListener('click', close);
    backdrop.addEventListener('keydown', function (event) {
      event.stopPropagation();
      if (event.key === 'Enter' || event.key === 'Escape' || event.key === ' ') {
        event.preventDefault();
        close();
      } else if (event.key === 'Tab') {
        event.preventDefault();
      }
    });
    ok.focus();
  }

  function end() {
    ended = true;
    root.classList.add('ended');
    root.setAttribute('aria-hidden', 'true');
  }

  // ---- The frame: caption, title, section, buttons.
  root.style.width = state.width + 'px';
  const caption = el('div', 'caption', root);
  caption.textContent = T.caption;
  // The plan's height is the window's client area: the caption bar stands for its frame.
  if (state.section === 'list' && state.height)
    root.style.height = state.height + caption.offsetHeight + 2 + 'px';
  const title = el('div', 'title', root);
  title.id = 'LblTitle';
  title.style.height = state.titleHeight + 'px';
  setMnemonicText(title, state.title);
  root.setAttribute('role', 'dialog');
  root.setAttribute('aria-label', T.caption);
  root.setAttribute('aria-describedby', title.id);

  const fields = [];
  let list = null;
  let memo = null;

  // ---- Date and number fields.
  function makeField(panel, labelText, id, kind, index) {
    const row = el('div', 'row', panel);
    const label = el('label', '', row);
    setMnemonicText(label, labelText);
    const box = el('div', 'field', row);
    const field = { index: index, kind: kind, modified: false, box: box };
    if (kind === 'number') {
      field.buttons = [];
      const steps = [[-10, '\u00ab', T.stepDownFast, 'qn_spin_fastdown'], [-1, '\u2039', T.stepDown, 'qn_spin_down']];
      for (const [step, glyph, name, part] of steps) field.buttons.push(stepButton(box, field, step, glyph, name, part));
    }
    const input = el('input', 'edit', box);
    input.type = 'text';
    input.id = id;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.value = state.fields[index];
    input.setAttribute('aria-label', plainText(labelText));
    label.htmlFor = id;
    field.input = input;
    if (kind === 'number') {
      for (const [step, glyph, name, part] of [[1, '\u203a', T.stepUp, 'qn_spin_up'], [10, '\u00bb', T.stepUpFast, 'qn_spin_fastup']])
        field.buttons.push(stepButton(box, field, step, glyph, name, part));
    } else {
      input.placeholder = T.datePattern;
      box.title = T.datePattern;
      const drop = el('button', 'drop', box);
      drop.type = 'button';
      drop.tabIndex = -1;
      drop.id = id + '_dropdown';
      drop.textContent = '\u25be';
      drop.setAttribute('aria-label', T.openCalendar);
      const picker = el('input', 'picker', box);
      picker.type = 'date';
      picker.tabIndex = -1;
      picker.setAttribute('aria-hidden', 'true');
      field.picker = picker;
      drop.addEventListener('mousedown', function (event) {
        event.preventDefault();
        openCalendar(field);
      });
      picker.addEventListener('change', function () {
        if (!picker.value) return;
        const iso = picker.value;
        enqueue(function () {
          return post('commit', { field: index, text: iso }).then(function (result) {
            applyField(field, result);
            input.focus();
          });
        });
      });
    }
    input.addEventListener('input', function () {
      field.modified = true;
    });
    input.addEventListener('focusout', function (event) {
      // Leaving for another control of the dialog takes the entry over; leaving the page
      // (another tab, another window) or for the error box does not.
      if (!field.modified || boxOpen || ended) return;
      if (!event.relatedTarget || !root.contains(event.relatedTarget)) return;
      commitField(field);
    });
    input.addEventListener('keydown', function (event) {
      if (kind === 'date' && ((event.key === 'ArrowDown' && event.altKey) || (event.key === 'F4' && !event.altKey && !event.ctrlKey))) {
        event.preventDefault();
        openCalendar(field);
        return;
      }
      if (kind !== 'number' || event.altKey || event.ctrlKey || event.metaKey) return;
      const steps = { ArrowUp: 1, ArrowDown: -1, PageUp: 10, PageDown: -10 }[event.key];
      if (steps) {
        event.preventDefault();
        step(field, steps);
      }
    });
    fields.push(field);
    return field;
  }

  function stepButton(box, field, steps, glyph, name, part) {
    const button = el('button', '', box);
    button.type = 'button';
    button.tabIndex = -1;
    button.textContent = glyph;
    button.id = field.kind + field.index + '_' + part;
    button.setAttribute('aria-label', name);
    let timer = 0;
    function stop() {
      clearTimeout(timer);
      timer = 0;
      button.classList.remove('pressed');
    }
    function repeat(delay) {
      timer = setTimeout(function () {
        step(field, steps).then(function (taken) {
          if (taken && timer) repeat(60);
          else stop();
        });
      }, delay);
    }
    button.addEventListener('mousedown', function (event) {
      if (event.button !== 0) return;
      event.preventDefault();
      if (document.activeElement !== field.input) field.input.focus();
      button.classList.add('pressed');
      step(field, steps).then(function (taken) {
        if (taken && button.classList.contains('pressed')) repeat(400);
        else stop();
      });
    });
    button.addEventListener('mouseup', stop);
    button.addEventListener('mouseleave', stop);
    // A screen reader's press steps once.
    button.addEventListener('click', function (event) {
      if (event.detail === 0) step(field, steps);
    });
    return button;
  }

  function applyField(field, result) {
    field.input.value = result.text;
    if (result.taken) field.modified = false;
  }

  function refuse(field, message) {
    showBox(message, function () {
      field.input.focus();
      field.input.select();
    });
  }

  function commitField(field) {
    const text = field.input.value;
    return enqueue(function () {
      return post('commit', { field: field.index, text: text }).then(function (result) {
        applyField(field, result);
        if (!result.taken) refuse(field, result.message);
      });
    });
  }

  // Resolves to whether the step was taken.
  function step(field, steps) {
    let taken = false;
    return enqueue(function () {
      const text = field.input.value;
      return post('step', { field: field.index, text: text, modified: field.modified, steps: steps }).then(function (result) {
        field.input.value = result.text;
        field.modified = !result.taken;
        taken = result.taken;
        if (!result.taken) refuse(field, result.message);
      });
    }).then(function () {
      return taken;
    });
  }

  function openCalendar(field) {
    const picker = field.picker;
    try {
      picker.showPicker();
    } catch (error) {
      picker.focus();
      picker.click();
    }
  }

  // ---- Sections.
  if (state.section === 'period') {
    const panel = el('div', 'panel period', root);
    makeField(panel, T.from, 'DateEditFrom', 'date', 0);
    makeField(panel, T.to, 'DateEditTo', 'date', 1);
  } else if (state.section === 'date') {
    const panel = el('div', 'panel date', root);
    makeField(panel, T.date, 'DateEditDate', 'date', 0);
  } else if (state.section === 'range') {
    const panel = el('div', 'panel range', root);
    makeField(panel, T.between, 'SpinEditMin', 'number', 0);
    makeField(panel, T.and, 'SpinEditMax', 'number', 1);
  } else if (state.section === 'list') {
    list = makeList();
  }

  // ---- Buttons, then the memo: the focus order of the window (the memo comes after
  // Cancel, though it is shown above the buttons).
  const bottom = el('div', 'bottom', root);
  const okButton = el('button', '', bottom);
  okButton.type = 'button';
  okButton.id = 'BtnOk';
  okButton.title = T.okHint;
  const okKey = setMnemonicText(okButton, T.ok);
  const cancelButton = el('button', '', bottom);
  cancelButton.type = 'button';
  cancelButton.id = 'BtnCancel';
  cancelButton.title = T.cancelHint;
  const cancelKey = setMnemonicText(cancelButton, T.cancel);
  if (state.section === 'memo') {
    const panel = el('div', 'memopanel', root);
    memo = el('textarea', '', panel);
    memo.id = 'Memo';
    memo.value = state.memo;
    memo.spellcheck = false;
    memo.setAttribute('aria-label', plainText(state.title));
    memo.addEventListener('input', function () {
      memo.edited = true;
    });
    memo.addEventListener('keydown', function (event) {
      // Tab leaves the memo for the buttons, Shift+Tab comes back to Cancel.
      if (event.key === 'Tab' && !event.ctrlKey && !event.altKey) {
        event.preventDefault();
        (event.shiftKey ? cancelButton : okButton).focus();
      }
    });
  }
  // A click on a button runs it without moving the focus first, as in the window: a field
  // that refuses its entry says so once, from Ok.
  for (const button of [okButton, cancelButton]) {
    button.addEventListener('mousedown', function (event) {
      if (event.button === 0) event.preventDefault();
    });
  }
  okButton.addEventListener('click', confirm);
  cancelButton.addEventListener('click', cancel);

  // A confirmation or cancellation that waited behind a refusal is dropped with it, as the
  // window's box takes the key that would have confirmed.
  function confirm() {
    if (ended) return;
    enqueue(function () {
      if (boxOpen || ended) return null;
      const body = {
        action: 'ok',
        pending: fields.map(function (f) {
          return f.modified ? f.input.value : null;
        }),
        selected: list ? list.selectedItems() : [],
        memo: memo && memo.edited ? memo.value : null,
      };
      return post('answer', body).then(function (result) {
        if (result.answered) {
          end();
          return;
        }
        if (result.field >= 0) {
          const field = fields[result.field];
          field.input.value = result.text;
          field.modified = true;
          refuse(field, result.message);
        } else {
          showBox(result.message, null);
        }
      });
    });
  }

  function cancel() {
    if (ended) return;
    enqueue(function () {
      if (boxOpen || ended) return null;
      return post('answer', { action: 'cancel' }).then(function (result) {
        if (result.answered) end();
        else showBox(result.message, null);
      });
    });
  }

  // ---- The list: only the rows in view are elements.
  function makeList() {
    const ROW = 15;
    const items = state.items;
    const count = items.length;
    const multi = state.multi;
    const selected = new Uint8Array(count);
    let selectedCount = 0;
    let shown = null; // item indexes of the rows, or null for every item
    let current = 0; // a row
    let anchor = 0;
    let base = null; // the selection a Shift range adds to

    const panel = el('div', 'listpanel', root);
    const view = el('div', 'list', panel);
    view.id = 'ListBox';
    view.tabIndex = 0;
    view.setAttribute('role', 'listbox');
    view.setAttribute('aria-label', plainText(state.title));
    if (multi) view.setAttribute('aria-multiselectable', 'true');
    const spacer = el('div', 'spacer', view);
    const filterLine = el('div', 'filterline', panel);
    filterLine.hidden = true;
    const filter = el('input', '', filterLine);
    filter.type = 'text';
    filter.id = 'qn_filter_edit';
    filter.placeholder = T.filter;
    filter.autocomplete = 'off';
    filter.spellcheck = false;
    filter.setAttribute('aria-label', plainText(state.title));
    const countLabel = el('span', 'count', filterLine);
    countLabel.id = 'qn_filter_count';
    countLabel.hidden = !multi;

    for (const i of state.selected) setStored(i, true);
    if (state.autoWidth) fitWidth();

    // As wide as the widest item and its margins (25 pixels of the window's frame, border and
    // scroll bar), within the limits. Only the longest items can be the widest: those at
    // least half as long as the longest are measured, at most a few thousand of them.
    function fitWidth() {
      const context = document.createElement('canvas').getContext('2d');
      context.font = getComputedStyle(view).font;
      let longest = 0;
      for (let i = 0; i < count; ++i) if (items[i].length > longest) longest = items[i].length;
      let widest = 0;
      let measured = 0;
      for (let i = 0; i < count && measured < 4000; ++i) {
        if (items[i].length * 2 < longest) continue;
        ++measured;
        widest = Math.max(widest, context.measureText(items[i]).width);
      }
      const outer = Math.ceil(widest) + 25;
      root.style.width = Math.max(state.minWidth, Math.min(state.width, outer - 8)) + 'px';
    }
    current = Math.max(0, Math.min(count - 1, state.current));
    anchor = current;

    function rows() {
      return shown ? shown.length : count;
    }
    function itemOf(row) {
      return shown ? shown[row] : row;
    }
    function rowOf(item) {
      if (!shown) return item;
      let lo = 0;
      let hi = shown.length - 1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        if (shown[mid] === item) return mid;
        if (shown[mid] < item) lo = mid + 1;
        else hi = mid - 1;
      }
      return -1;
    }
    function setStored(item, on) {
      if (item < 0 || item >= count || !!selected[item] === on) return;
      selected[item] = on ? 1 : 0;
      selectedCount += on ? 1 : -1;
    }
    function clearAll() {
      selected.fill(0);
      selectedCount = 0;
    }
    function showCount() {
      if (multi) countLabel.textContent = T.count.replace('%1', String(selectedCount));
    }

    let drawn = new Map();
    function render() {
      const total = rows();
      spacer.style.height = total * ROW + 'px';
      const top = view.scrollTop;
      const height = view.clientHeight || 200;
      const first = Math.max(0, Math.floor(top / ROW) - 2);
      const last = Math.min(total - 1, Math.ceil((top + height) / ROW) + 2);
      const next = new Map();
      for (let row = first; row <= last; ++row) {
        const item = itemOf(row);
        let node = drawn.get(row);
        if (node && node.item === item) drawn.delete(row);
        else {
          node = document.createElement('div');
          node.className = 'item';
          node.setAttribute('role', 'option');
          node.item = item;
          node.row = row;
          node.textContent = items[item];
          node.style.top = row * ROW + 'px';
          spacer.appendChild(node);
        }
        node.classList.toggle('selected', !!selected[item]);
        node.classList.toggle('current', row === current);
        node.setAttribute('aria-selected', selected[item] ? 'true' : 'false');
        if (row === current) {
          node.id = 'qn_list_current';
          view.setAttribute('aria-activedescendant', node.id);
        } else if (node.id) node.removeAttribute('id');
        next.set(row, node);
      }
      for (const node of drawn.values()) node.remove();
      drawn = next;
      showCount();
    }
    function redraw() {
      for (const node of drawn.values()) node.remove();
      drawn = new Map();
      render();
    }
    function scrollToCurrent() {
      const top = current * ROW;
      if (top < view.scrollTop) view.scrollTop = top;
      else if (top + ROW > view.scrollTop + view.clientHeight) view.scrollTop = top + ROW - view.clientHeight;
    }
    function pageRows() {
      return Math.max(1, Math.floor(view.clientHeight / ROW));
    }
    function snapshot() {
      base = selected.slice();
      anchor = current;
    }
    function selectOnly(row) {
      clearAll();
      if (row >= 0 && row < rows()) setStored(itemOf(row), true);
    }
    function selectRange(from, to) {
      if (!base) snapshot();
      selected.set(base);
      selectedCount = 0;
      for (let i = 0; i < count; ++i) selectedCount += selected[i];
      const lo = Math.min(from, to);
      const hi = Math.max(from, to);
      for (let row = lo; row <= hi; ++row) setStored(itemOf(row), true);
    }
    // Moves the current row; how the selection follows depends on the list and the keys.
    function moveTo(row, how) {
      const total = rows();
      if (total === 0) return;
      row = Math.max(0, Math.min(total - 1, row));
      current = row;
      if (!multi || how === 'select') {
        selectOnly(row);
        snapshot();
      } else if (how === 'extend') {
        selectRange(anchor, row);
      }
      scrollToCurrent();
      render();
    }
    function toggleCurrent() {
      if (!multi || rows() === 0) return;
      const item = itemOf(current);
      setStored(item, !selected[item]);
      snapshot();
      render();
    }

    view.addEventListener('scroll', render);
    window.addEventListener('resize', render);

    view.addEventListener('keydown', function (event) {
      if (boxOpen || ended) return;
      const ctrl = event.ctrlKey || event.metaKey;
      const targets = {
        ArrowUp: current - 1, ArrowDown: current + 1, PageUp: current - pageRows(), PageDown: current + pageRows(),
        Home: 0, End: rows() - 1,
      };
      if (event.key in targets && !event.altKey) {
        event.preventDefault();
        moveTo(targets[event.key], event.shiftKey && multi ? 'extend' : ctrl && multi ? 'move' : 'select');
        return;
      }
      if (event.key === ' ' && !event.altKey) {
        event.preventDefault();
        if (!multi) return;
        if (ctrl) toggleCurrent();
        else if (rows() > 0) {
          setStored(itemOf(current), true);
          snapshot();
          render();
        }
        return;
      }
      if (ctrl && !event.altKey && (event.key === 'a' || event.key === 'A')) {
        event.preventDefault();
        if (!multi) return;
        for (let row = 0; row < rows(); ++row) setStored(itemOf(row), true);
        snapshot();
        render();
        return;
      }
      if (event.key === 'Escape' && !filterLine.hidden) {
        event.preventDefault();
        event.stopPropagation();
        setFilter('');
        return;
      }
      // A printable character opens the filter line with it.
      if (!ctrl && !event.altKey && event.key.length === 1 && event.key !== ' ') {
        event.preventDefault();
        filterLine.hidden = false;
        view.classList.add('filtering');
        filter.value += event.key;
        filter.focus();
        setFilter(filter.value);
      }
    });

    view.addEventListener('mousedown', function (event) {
      if (event.button !== 0) return;
      const node = event.target.closest('.item');
      if (!node) return;
      const row = node.row;
      if (multi && (event.ctrlKey || event.metaKey)) {
        current = row;
        toggleCurrent();
      } else if (multi && event.shiftKey) {
        moveTo(row, 'extend');
      } else {
        moveTo(row, 'select');
      }
    });
    view.addEventListener('dblclick', function (event) {
      if (event.target.closest('.item')) confirm();
    });

    filter.addEventListener('input', function () {
      setFilter(filter.value);
    });
    filter.addEventListener('keydown', function (event) {
      if (boxOpen || ended || event.ctrlKey || event.altKey || event.metaKey) return;
      const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: pageRows(), PageUp: -pageRows() };
      if (event.key in moves) {
        event.preventDefault();
        moveTo(current + moves[event.key], multi ? 'move' : 'select');
      } else if (event.key === ' ' && multi) {
        event.preventDefault();
        toggleCurrent();
      } else if (event.key === 'Escape') {
        // Escape closes the filter; only the next one cancels.
        event.preventDefault();
        event.stopPropagation();
        setFilter('');
      }
    });

    let filterText = '';
    function setFilter(text) {
      if (text === '') {
        const focused = document.activeElement === filter;
        filter.value = '';
        filterLine.hidden = true;
        view.classList.remove('filtering');
        if (focused) view.focus();
      }
      enqueue(function () {
        if (text === filterText) return null;
        return post('filter', { text: text }).then(function (result) {
          filterText = text;
          const item = rows() > 0 ? itemOf(current) : -1;
          shown = result.rows;
          if (shown && !multi) {
            // A single choice follows the text to its first match; with none it keeps its
            // item, hidden.
            if (shown.length > 0) {
              selectOnly(0);
              current = 0;
            }
          } else {
            const row = item >= 0 ? rowOf(item) : -1;
            current = row >= 0 ? row : 0;
          }
          anchor = current;
          base = null;
          view.scrollTop = 0;
          scrollToCurrent();
          redraw();
        });
      });
    }

    return {
      view: view,
      render: render,
      scrollToCurrent: scrollToCurrent,
      selectedItems: function () {
        const result = [];
        for (let i = 0; i < count && result.length < selectedCount; ++i) if (selected[i]) result.push(i);
        return result;
      },
    };
  }

  // ---- Keys of the whole dialog.
  document.addEventListener('keydown', function (event) {
    if (boxOpen || ended) return;
    if (event.key === 'Escape' && !event.ctrlKey && !event.altKey) {
      event.preventDefault();
      cancel();
      return;
    }
    if (event.key === 'Enter' && !event.ctrlKey && !event.altKey) {
      if (document.activeElement === memo) return;
      event.preventDefault();
      if (document.activeElement === cancelButton) cancel();
      else confirm();
      return;
    }
    // The focus goes round the dialog, as in the window, rather than on to the browser.
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey) {
      const order = fields.map(function (f) {
        return f.input;
      });
      if (list) order.push(list.view);
      order.push(okButton, cancelButton);
      if (memo) order.push(memo);
      const last = event.shiftKey ? order[0] : order[order.length - 1];
      if (document.activeElement === last) {
        event.preventDefault();
        (event.shiftKey ? order[order.length - 1] : order[0]).focus();
      }
      return;
    }
    if (event.altKey && !event.ctrlKey && event.key.length === 1) {
      const key = event.key.toLowerCase();
      if (key === okKey) {
        event.preventDefault();
        confirm();
      } else if (key === cancelKey) {
        event.preventDefault();
        cancel();
      }
    }
  });

  // ---- While the page is open, one request of it is held by the server; when the tab
  // closes the server sees the connection end. It is answered now and then, or once the
  // dialog is over.
  // A server that stays away is gone: the dialog ended elsewhere.
  let failures = 0;
  function hold() {
    if (ended) return;
    post('wait', {}).then(function (result) {
      failures = 0;
      if (result.answered) end();
      else hold();
    }, function () {
      if (++failures >= 3) end();
      else setTimeout(hold, 1000);
    });
  }
  hold();

  // ---- The first field, the list, or for the memo Ok takes the keyboard.
  if (list) {
    list.render();
    list.scrollToCurrent();
    list.render();
    list.view.focus();
  } else if (fields.length) {
    fields[0].input.focus();
    fields[0].input.select();
  } else {
    okButton.focus();
  }
  document.documentElement.dataset.ready = '1';
  // From here on the page takes keys (the benchmark reads this mark).
  if (performance.mark) performance.mark('quillon-ready');
})();
