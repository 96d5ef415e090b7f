// A small GraphQL grammar in the highlight.js 9 format (the packaged
// library has none).
hljs.registerLanguage('graphql', function(hljs) {
  return {
    aliases: ['gql'],
    case_insensitive: false,
    keywords: {
      keyword: 'query mutation subscription fragment on type interface union enum input ' +
               'scalar schema extend implements directive repeatable',
      literal: 'true false null'
    },
    contains: [
      hljs.HASH_COMMENT_MODE,
      hljs.QUOTE_STRING_MODE,
      hljs.NUMBER_MODE,
      { className: 'string', begin: '"""', end: '"""' },
      { className: 'variable', begin: '\\$[A-Za-z_][A-Za-z0-9_]*' },
      { className: 'meta', begin: '@[A-Za-z_][A-Za-z0-9_]*' },
      { className: 'type', begin: '\\b[A-Z][A-Za-z0-9_]*\\b', relevance: 0 },
      { className: 'punctuation', begin: '[!(){}\\[\\]:=|]', relevance: 0 }
    ]
  };
});
