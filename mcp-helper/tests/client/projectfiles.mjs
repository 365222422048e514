// Parts of a project file as Orvik saves them, for tests that write damaged files by hand.

// A subtitle document of the given cues ({ id, start, end, text }).
export function subtitleDocument(cues) {
  return {
    cues: cues.map((c, i) => ({ id: c.id, index: i + 1, start: c.start, end: c.end, text: c.text, styleName: 'Default', layer: 0, name: '', marginL: 0, marginR: 0, marginV: 0, effect: '' })),
    styles: [], format: 'srt', title: 'Untitled', scriptInfo: {}, eventsFormat: 'Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text', stylesFormat: 'Name, Fontname, Fontsize',
  };
}
